// The floors: plain code that does only the work each path cannot avoid, on the same data.
// Each is kept out of line, as the library's entry points are.
#pragma once

#include <stddef.h>
#include <sys/un.h>

#include "catalog/catalog.h"
#include "perf/perf_lock.h"

namespace zangt::bench {

struct Records {
  const GameInfo *data;
  size_t count;
};
Records recordsOf(WhiteListId id);

// Copy into 1024 bytes, split on "/" with strtok_r, then a linear strcmp scan; a null field
// matches anything. `required` is the number of tokens the list compares.
bool floorLookup(const char *flattened, Records records, int required);

// The profile state that the start floor keeps, calling the stub's function directly.
struct FloorProfile {
  PerfLockUseProfile useProfile = nullptr;
  int handle = 0;
  bool inUse = false;
};
// The property read, the two lookups and the profile call when one is due.
void floorStart(const char *flattened, int *flags, FloorProfile &profile);

// The lookup, then a second copy and split and a walk of every scale record.
void floorAnimationScalesCheck(const char *flattened, int type, float *scale);

// The lookup and one perf_lock_acq request.
int floorNetworkOptsCheck(const char *flattened, PerfLockAcq acquire, int &handle);

// The message, then socket, fcntl, connect, send and close by hand.
int floorNotice(const char *flattened, const sockaddr_un &address);

// Both passes over proc/<pid>/task: opendir, readdir, and an open, write and close per thread.
int floorColocateWalk(const char *root, int pid);
// The property read, the lookup and the walk.
void floorProcessStart(const char *flattened, int pid, const char *root);

// xmlReadFile with the loader's options, a walk with xmlGetProp of the attributes the loader
// reads, xmlFree, xmlFreeDoc.
int floorCatalogLoad(const char *path);

}  // namespace zangt::bench
