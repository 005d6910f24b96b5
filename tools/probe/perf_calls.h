// The calls into the performance-lock library, as the stub recorded them, and what they mean.
#pragma once

#include <optional>

#include "sim/perf_journal.h"

namespace zangt::tool {

using sim::PerfCall;

// The value a network request asked for: the second of the pair perf_lock_acq was given.
std::optional<int> networkRequestValue(const PerfCall &call);

}  // namespace zangt::tool
