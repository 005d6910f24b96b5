#include <stdint.h>

#include "catalog/catalog.h"
#include "catalog/catalog_dump.h"
#include "catalog/catalog_schema.h"
#include "common/log.h"

using namespace zangt;

const char *getWhiteListName(WhiteListId id) {
  // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and fails just as an
  // id past the end does.
  if (static_cast<uint32_t>(id) < kWhiteListCount) return schema::kLists[id].name;
  logAt(kLogDebug, "Unsupported whitelist %d in %s", id, "char *getWhiteListName(int)");
  return "Null";
}

void printWhiteListedApps() {
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    logMessage(kLogDebug, schema::kLists[id].name);
    for (const GameInfo &record : catalogList(id)) {
      logAt(kLogDebug, dump::kEntryFormat, record.PackageName, record.ActivityName,
            record.VersionCode);
    }
  }
}

void printAnimScalesApps() {
  logAt(kLogDebug, schema::kScaleListName);
  for (const AnimInfo &record : animScalesApps()) {
    logAt(kLogDebug, dump::kScaleFormat, record.ActivityName, record.WindowAnimationScale,
          record.TransitionAnimationScale, record.AnimatorDurationScale);
  }
}
