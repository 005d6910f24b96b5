// Scheduler colocation of a listed game's process.
#pragma once

#include <stdlib.h>

#include "common/properties.h"

namespace zangt {

// The switch read at every process start: on unless the property reads as 0 by atoi, so unset
// is on. `value` receives the property's text.
inline bool colocationEnabled(char (&value)[PROPERTY_VALUE_MAX]) {
  property_get(kColocateProperty, value, "1");
  return atoi(value) != 0;
}

// The walk's argument: the host's string and the pid; only the pid is used.
struct ColocateRequest {
  const char *flattened;
  int pid;
};

// Writes the pid into the sched_group_id file of every thread of the process, in two passes.
// 0 when both passes ran, -1 when the task directory could not be opened.
int schedColocateProcess(const ColocateRequest &request);

}  // namespace zangt
