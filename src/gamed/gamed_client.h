// The GamedClient singleton, for the activity events in gamed mode and for deinit.
#pragma once

#include "zan_gt.h"

namespace zangt {

// The singleton, created on first use; null only when memory ran out.
GamedClient *takeGamedClient();
// Destroys the singleton if there is one; the next take creates a new one.
void destroyGamedClient();

}  // namespace zangt
