// The network check's performance-lock request: the code that names it and how long it holds.
#pragma once

namespace zangt {

constexpr int kNetworkRequestCode = 0x42C14000;
// Milliseconds, as perf_lock_acq takes it.
constexpr int kNetworkRequestDuration = 100;

}  // namespace zangt
