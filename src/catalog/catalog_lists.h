// Private to src/catalog: the loader's hand on the store behind catalog.h.
#pragma once

#include <vector>

#include "catalog/catalog.h"

namespace zangt {

// Only the loader fills the lists; everything else reads them through catalog.h.
std::vector<GameInfo> &listToFill(WhiteListId id);
std::vector<AnimInfo> &animScalesToFill();

// Releases every record and owned string of the six lists once, without a log line.
void releaseCatalog();

}  // namespace zangt
