// The GamedClient singleton, for the activity events in gamed mode and for deinit, and where
// the daemon it talks to listens.
#pragma once

#include <sys/socket.h>

#include "zan_gt.h"

namespace zangt {

// Where the game daemon listens; host builds take it under $ZAN_GT_ROOT.
constexpr const char kGamedSocketPath[] = "/dev/socket/gamed";
// The socket type the daemon listens on; the device check holds sepolicy/gamed.rc to it.
constexpr int kGamedSocketType = SOCK_SEQPACKET;

// The singleton, created on first use; null only when memory ran out.
GamedClient *takeGamedClient();
// Destroys the singleton if there is one; the next take creates a new one.
void destroyGamedClient();

}  // namespace zangt
