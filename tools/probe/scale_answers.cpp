/*
 * Seeds each float with a recognisable pattern before the library is asked, so a float it left
 * alone can be told afterwards, and searches the loaded records to tell whether a scale has a
 * catalog value.
 */
#include "probe/scale_answers.h"

#include <algorithm>

#include "common/flattened.h"

namespace zangt::tool {

bool askScales(Library &library, const char *flattened, float (&scales)[schema::kScaleTypeCount]) {
  bool written = false;
  for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type) {
    scales[type] = untouchedScale();
    library.animationScalesCheck(flattened, type, &scales[type]);
    written |= !isUntouched(scales[type]);
  }
  return written;
}

bool catalogGivesScale(const LibraryCatalog &catalog, const char *flattened, int type) {
  if (!flattened || type < 0 || type >= static_cast<int>(schema::kScaleTypeCount)) return false;
  FlattenedCopy copy;
  const char *activity = splitFlattened(flattened, copy).activity;
  // A bare package carries no activity, and records are matched by activity alone.
  if (!activity) return false;
  return std::any_of(catalog.scales.begin(), catalog.scales.end(), [&](const ScaleRecord &record) {
    return record.activity && *record.activity == activity && record.scales[type];
  });
}

}  // namespace zangt::tool
