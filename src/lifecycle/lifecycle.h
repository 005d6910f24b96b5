// Process-wide settings that activity_trigger_init reads from system properties.
#pragma once

#include <stdint.h>

namespace zangt {

// Nonzero, negative included: activity events go to the game daemon. Only init writes it.
int32_t gamedMode();

}  // namespace zangt
