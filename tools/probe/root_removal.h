// The one way out for the temporary device roots on a signal: every root the process made
// (sim::DeviceRoot lists each) is removed, then the process ends as the signal would have.
#pragma once

#include "sim/temporary_roots.h"

namespace zangt::tool {

// From now on every signal whose default ends the process (SIGINT, SIGTERM, SIGPIPE for a closed
// output as under `| head`, the real-time ones, ...: sim::removalSignals()), its own faults
// aside, removes every listed root and then ends the process by the same signal, with its
// default action. A signal the process was started with ignored stays ignored. Safe to call
// again.
void removeRootsOnSignals();

// A temporary file of the tool's own is listed beside the roots, so that a signal removes it
// too: made while the signals are held, then listed (-1: not kept, only its owner removes it).
using sim::RemovalSignalsHeld;
int listForRemoval(const char *path);
void unlistForRemoval(int slot);

}  // namespace zangt::tool
