// Where a -1 scale answer came from. The library answers -1 both when no record gives the
// scale and when the catalog writes -1, and the host cannot tell them apart; the tool can, from
// the records the library holds.
#pragma once

#include <algorithm>

#include "common/flattened.h"
#include "probe/library_lists.h"

namespace zangt::tool {

// Whether some scale record the library holds names the activity of `flattened` and has a value
// for scale `type`: then the library's answer is a catalog value, -1 included.
inline bool catalogGivesScale(const LibraryCatalog &catalog, const char *flattened, int type) {
  if (!flattened || type < 0 || type >= kScaleTypes) return false;
  FlattenedCopy copy;
  const char *activity = splitFlattened(flattened, copy).activity;
  if (!activity) return false;
  return std::any_of(catalog.scales.begin(), catalog.scales.end(), [&](const ScaleRecord &record) {
    return record.activity && *record.activity == activity && record.scales[type];
  });
}

}  // namespace zangt::tool
