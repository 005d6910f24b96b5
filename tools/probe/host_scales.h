// The host's ask for all three scales of one string, each in a float the library may leave alone.
#pragma once

#include "catalog/catalog_schema.h"
#include "probe/loaded_library.h"

namespace zangt::tool {

// Asks animationScalesCheck for each type with untouchedScale() in the float; `scales` holds
// what the library left there. Returns whether it wrote any of them.
bool askHostScales(Library &library, const char *flattened,
                   float (&scales)[schema::kScaleTypeCount]);

}  // namespace zangt::tool
