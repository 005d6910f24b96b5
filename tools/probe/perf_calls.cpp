/*
 * Picks the value out of a recorded perf_lock_acq call, whose list must hold exactly two integers.
 */
#include "probe/perf_calls.h"

namespace zangt::tool {

std::optional<int> networkRequestValue(const PerfCall &call) {
  if (call.function != "perf_lock_acq" || call.list.size() != 2) return std::nullopt;
  return call.list[1];
}

}  // namespace zangt::tool
