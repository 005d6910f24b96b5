// The switch that turns scheduler colocation on or off, read by the library at every process
// start and by zan-gt to say why a start did nothing.
#pragma once

#include <stdlib.h>

#include "common/properties.h"

namespace zangt {

// On unless the property reads as 0 by atoi, so unset is on. `value` receives the property's
// text.
inline bool colocationEnabled(char (&value)[PROPERTY_VALUE_MAX]) {
  property_get(kColocateProperty, value, "1");
  return atoi(value) != 0;
}

}  // namespace zangt
