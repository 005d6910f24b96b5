// Scheduler colocation of a listed game's process.
#pragma once

#include "common/colocation_switch.h"

namespace zangt {

// The walk's argument: the system process's string and the pid; only the pid is used.
struct ColocateRequest {
  const char *flattened;
  int pid;
};

// Writes the pid into the sched_group_id file of every thread of the process, in two passes.
// 0 when both passes ran, -1 when the task directory could not be opened.
int schedColocateProcess(const ColocateRequest &request);

}  // namespace zangt
