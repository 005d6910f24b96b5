// The host's animation-scale types 0, 1, 2 by the names the tool reads and prints.
#pragma once

#include "catalog/catalog_schema.h"

namespace zangt::tool {

constexpr const char *const kScaleTypeNames[] = {"window", "transition", "animator"};
static_assert(sizeof kScaleTypeNames / sizeof kScaleTypeNames[0] == schema::kScaleTypeCount,
              "one name per scale type");

}  // namespace zangt::tool
