// What the host gets for a string's animation scales, and where a -1 came from.
#pragma once

#include "catalog/catalog_schema.h"
#include "probe/library_lists.h"
#include "probe/loaded_library.h"

namespace zangt::tool {

// Asks animationScalesCheck for each type with untouchedScale() in the float; `scales` holds
// what the library left there. Returns whether it wrote any of them.
bool askHostScales(Library &library, const char *flattened,
                   float (&scales)[schema::kScaleTypeCount]);

// The library answers -1 both when no record gives a scale and when the catalog writes -1, and
// the host cannot tell them apart; the tool can, from the records the library holds: whether
// some scale record names the activity of `flattened` and has a value for scale `type`. Then
// the library's answer is a catalog value, -1 included.
bool catalogGivesScale(const LibraryCatalog &catalog, const char *flattened, int type);

}  // namespace zangt::tool
