// The scale half of a catalog diff: each activity's effective scales compared, old and new.
#pragma once

#include <vector>

#include "diff/catalog_diff.h"

namespace zangt::tool {

// Appends to `changes` every scale value the system process gets differently after the change,
// with the packages each change reaches.
void diffScales(const LibraryCatalog &before, const LibraryCatalog &after,
                std::vector<ScaleChange> &changes);

}  // namespace zangt::tool
