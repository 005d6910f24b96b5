#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "catalog/catalog.h"
#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "common/flattened.h"
#include "common/log.h"

using namespace zangt;

namespace {

struct ScaleType {
  xmlChar *AnimInfo::*field;
  const char *label;  // the scale's name in its log line
};

const ScaleType kScaleTypes[] = {
    {&AnimInfo::WindowAnimationScale, "mWindowAnimationScale"},
    {&AnimInfo::TransitionAnimationScale, "mTransitionAnimationScale"},
    {&AnimInfo::AnimatorDurationScale, "mAnimatorScale"},
};
static_assert(sizeof kScaleTypes / sizeof kScaleTypes[0] == schema::kScaleTypeCount,
              "one scale type per scale attribute");

}  // namespace

float getAnimScaleValue(const char *flattened, int type) {
  float result = schema::kScaleNotGiven;
  // No record supplies a value for an unknown type, and none logs for it.
  if (!flattened || static_cast<uint32_t>(type) >= sizeof kScaleTypes / sizeof kScaleTypes[0]) {
    return result;
  }
  FlattenedCopy copy;
  const char *activity = splitFlattened(flattened, copy).activity;
  if (!activity) return result;

  const ScaleType &scale = kScaleTypes[type];
  // Every record is visited: the last one that names the activity and has the scale decides.
  for (const AnimInfo &record : animScalesApps()) {
    if (!record.ActivityName ||
        strcmp(reinterpret_cast<const char *>(record.ActivityName), activity) != 0) {
      continue;
    }
    const xmlChar *value = record.*scale.field;
    logAt(kLogDebug, "activityname:%s %s:%s", activity, scale.label, value);
    if (value) result = schema::scaleFromText(reinterpret_cast<const char *>(value));
  }
  return result;
}

extern "C" void activity_trigger_animationScalesCheck(const char *flattened, int type,
                                                      float *scale) {
  if (!flattened) return;
  bool listed = isWhiteListed(flattened, kAnimTriggerApps);
  // An unlisted app leaves *scale untouched, while a listed one with no scale found gets -1.
  if (!scale || !listed) return;
  *scale = getAnimScaleValue(flattened, type);
}
