// The one way out for the temporary device roots on a signal: every root the process made
// (sim::DeviceRoot lists each) is removed, then the process ends as the signal would have.
#pragma once

namespace zangt::tool {

// From now on SIGINT, SIGTERM, SIGHUP and SIGPIPE (a closed output, as under `| head`) remove
// every listed root and then end the process by the same signal, with its default action. A
// signal the process was started with ignored stays ignored. Safe to call again.
void removeRootsOnSignals();

}  // namespace zangt::tool
