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

// The client's log lines that say why the daemon heard nothing, which replay reads the outcome
// of a foreground change by: a pause or stop for an app other than the one sent last, and a
// connect or send that failed.
constexpr const char kPreviousAppLog[] =
    "PAUSE or STOP received for the previous app : %s , just return";
constexpr const char kConnectFailedLog[] = "Failed in connect to socket: errno=%d (%s)";
constexpr const char kSendFailedLog[] = "Failed in send game cmd: errno=%d (%s)";

// The singleton, created on first use; null only when memory ran out.
GamedClient *takeGamedClient();
// Destroys the singleton if there is one; the next take creates a new one.
void destroyGamedClient();

}  // namespace zangt
