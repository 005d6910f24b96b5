// The bound performance-lock library and the lock handle that every call into it passes.
#pragma once

#include <stdint.h>

namespace zangt {

using PerfLockUseProfile = int (*)(int handle, int profile);
using PerfLockAcq = int (*)(int handle, int duration, int list[], int count);

// The two function references are set only while `library` is set: all three or none.
struct PerfLockBinding {
  void *library = nullptr;
  PerfLockUseProfile perf_lock_use_profile = nullptr;
  PerfLockAcq perf_lock_acq = nullptr;
  int32_t lockHandle = 0;    // the handle the library returned last
  int32_t profileInUse = 0;  // 1 while a profile applied at a start is in force
  bool bound = false;        // a bind succeeded and no unbind followed
};

// Read-only view, for diagnostics and tests.
const PerfLockBinding &perfLockBinding();

// All of library, perf_lock_use_profile and perf_lock_acq are set.
bool perfLockFullyBound();

// Profile calls of the activity events; both act only while perf_lock_use_profile is bound.
bool perfProfileCallable();
bool perfProfileInUse();
// Calls perf_lock_use_profile(handle, profile), keeps its result as the handle, marks in use.
void perfApplyProfile(int32_t profile);
// Calls perf_lock_use_profile(handle, -1), then clears the handle and the mark.
void perfRemoveProfile();

// One request through perf_lock_acq(handle, duration, list, count) while it is bound; its
// result becomes the handle. Returns the handle as it stands afterwards.
int32_t perfAcquire(int duration, int list[], int count);

// Deinit's step: removes the profile whenever the library is bound, then unbinds it.
void releasePerfLock();

}  // namespace zangt
