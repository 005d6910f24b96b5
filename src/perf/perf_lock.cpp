/*
 * Binds the performance-lock library named by a system property and passes requests to it.
 * open_perf_lock fills gPerfLock; applying a profile or acquiring a lock then passes the stored
 * handle and keeps the one returned. releasePerfLock drops the profile before it unbinds, while
 * close_perf_lock only unbinds. Callers must check perfProfileCallable before applying or removing
 * a profile, since both call through the pointer untested.
 */
#include "perf/perf_lock.h"

#include <dlfcn.h>
#include <string.h>

#include "common/log.h"
#include "common/properties.h"
#include "zan_gt.h"

namespace zangt {
namespace {

constexpr const char kFunction[] = "void open_perf_lock()";

PerfLockBinding gPerfLock;

// Every unbind leaves all three references null and clears the bound mark, so that a later
// init binds again.
void unbind() {
  // Both functions live in the library, so their pointers must not outlast dlclose.
  gPerfLock.perf_lock_use_profile = nullptr;
  gPerfLock.perf_lock_acq = nullptr;
  dlclose(gPerfLock.library);
  gPerfLock.library = nullptr;
  gPerfLock.bound = false;
}

}  // namespace

const PerfLockBinding &perfLockBinding() { return gPerfLock; }

bool perfLockFullyBound() {
  return gPerfLock.library && gPerfLock.perf_lock_use_profile && gPerfLock.perf_lock_acq;
}

bool perfProfileCallable() { return gPerfLock.perf_lock_use_profile != nullptr; }

bool perfProfileInUse() { return gPerfLock.profileInUse != 0; }

void perfApplyProfile(int32_t profile) {
  gPerfLock.lockHandle = gPerfLock.perf_lock_use_profile(gPerfLock.lockHandle, profile);
  gPerfLock.profileInUse = 1;
}

void perfRemoveProfile() {
  // Here -1 stands in the place of a profile number to ask for removal; the result is dropped and
  // the handle starts over at 0.
  gPerfLock.perf_lock_use_profile(gPerfLock.lockHandle, -1);
  gPerfLock.lockHandle = 0;
  gPerfLock.profileInUse = 0;
}

int32_t perfAcquire(int duration, int list[], int count) {
  if (gPerfLock.perf_lock_acq) {
    gPerfLock.lockHandle = gPerfLock.perf_lock_acq(gPerfLock.lockHandle, duration, list, count);
  }
  // With nothing bound no request is made, and this is simply the handle stored last.
  return gPerfLock.lockHandle;
}

void releasePerfLock() {
  if (!gPerfLock.library) return;
  // Removal has to come before unbind, which clears the pointer it calls through.
  if (gPerfLock.perf_lock_use_profile) {
    gPerfLock.perf_lock_use_profile(gPerfLock.lockHandle, -1);
    gPerfLock.profileInUse = 0;
  }
  unbind();
}

}  // namespace zangt

using namespace zangt;

void open_perf_lock() {
  if (gPerfLock.bound) return;

  char name[PROPERTY_VALUE_MAX];
  if (property_get(kPerfLockLibraryProperty, name, nullptr) < 1) {
    logAt(kLogDebug, "%sperflock path not found\n", kFunction);
    return;
  }
  name[PROPERTY_VALUE_MAX - 1] = '\0';
  // Only a bare file name: the dynamic loader's own search path decides which file is loaded.
  if (strchr(name, '/')) {
    logAt(kLogDebug, "%sInvalid perf lock extn lib\n", kFunction);
    return;
  }

  // Clears any older error, which the dlerror tests below would otherwise take for a failed
  // lookup.
  dlerror();
  gPerfLock.library = dlopen(name, RTLD_NOW);
  if (!gPerfLock.library) {
    logAt(kLogDebug, "%s Failed to (dl)open perf lock\n", kFunction);
    return;
  }
  // A lookup fails when dlerror says so, whatever dlsym returned.
  gPerfLock.perf_lock_use_profile =
      reinterpret_cast<PerfLockUseProfile>(dlsym(gPerfLock.library, "perf_lock_use_profile"));
  if (dlerror()) {
    logAt(kLogDebug, "%s Failed to get user_profile perf lock\n", kFunction);
    // Also closes the library just opened, so that a failed lookup leaves no half-filled binding
    // behind.
    unbind();
    return;
  }
  gPerfLock.perf_lock_acq =
      reinterpret_cast<PerfLockAcq>(dlsym(gPerfLock.library, "perf_lock_acq"));
  if (dlerror()) {
    logAlways(kLogError, "%s Failed to get perf_lock_acq\n", kFunction);
    unbind();
    return;
  }
  // A handle from an earlier binding is not carried over to the new one.
  gPerfLock.lockHandle = 0;
  gPerfLock.bound = true;
}

void close_perf_lock() {
  if (!gPerfLock.library) return;
  unbind();
}
