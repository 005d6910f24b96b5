// The one way out for the temporary device roots on a signal: every root the process made
// (sim::DeviceRoot lists each) is removed, then the process ends as the signal would have.
#pragma once

#include "sim/temporary_roots.h"

namespace zangt::tool {

// From now on SIGINT, SIGTERM, SIGHUP and SIGPIPE (a closed output, as under `| head`) remove
// every listed root and then end the process by the same signal, with its default action. A
// signal the process was started with ignored stays ignored. Safe to call again.
void removeRootsOnSignals();

// A temporary file of the tool's own is listed beside the roots, so that a signal removes it
// too: made while the signals are held, then listed (-1: not kept, only its owner removes it).
using sim::RemovalSignalsHeld;
int listForRemoval(const char *path);
void unlistForRemoval(int slot);

}  // namespace zangt::tool
