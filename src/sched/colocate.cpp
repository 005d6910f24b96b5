#include "sched/colocate.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "common/device_path.h"
#include "common/flattened.h"
#include "common/log.h"
#include "common/properties.h"
#include "zan_gt.h"

// A 32-bit inode in dirent makes readdir fail with EOVERFLOW on large-inode file systems, which
// the walk would take for the end of the directory: glibc builds need _FILE_OFFSET_BITS=64.
static_assert(sizeof(dirent::d_ino) == 8, "build with 64-bit file offsets");

namespace zangt {
namespace {

constexpr size_t kPathSize = 1024;

// "." and ".." are not threads: their paths would name files outside any thread's directory.
bool isThreadEntry(const char *name) {
  return !(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')));
}

int writeEveryThread(const char *taskDir, const char *root, const char *value, size_t length) {
  DIR *dir = opendir(taskDir);
  if (!dir) return -1;
  char path[kPathSize];
  while (const dirent *entry = readdir(dir)) {
    if (!isThreadEntry(entry->d_name)) continue;
    int n = snprintf(path, sizeof path, "%s/proc/%s/sched_group_id", root, entry->d_name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) continue;
    // Closed on exec, in case the system process starts a child meanwhile.
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    (void)!write(fd, value, length);
    close(fd);
  }
  closedir(dir);
  return 0;
}

}  // namespace

int schedColocateProcess(const ColocateRequest &request) {
  const char *root = deviceRoot();
  char taskDir[kPathSize];
  char value[kPathSize];
  int dirLength = snprintf(taskDir, sizeof taskDir, "%s/proc/%d/task", root, request.pid);
  // A cut path could name another directory.
  if (dirLength < 0 || static_cast<size_t>(dirLength) >= sizeof taskDir) return -1;
  int length = snprintf(value, sizeof value, "%d", request.pid);
  // Threads that start during the first pass are caught by the second.
  for (int pass = 0; pass < 2; ++pass) {
    if (writeEveryThread(taskDir, root, value, static_cast<size_t>(length)) != 0) return -1;
  }
  return 0;
}

}  // namespace zangt

using namespace zangt;

void activity_trigger_process_start(const char *flattened, int pid) {
  char enabled[PROPERTY_VALUE_MAX];
  if (!colocationEnabled(enabled)) return;

  if (!flattened || pid == 0) {
    logAt(kLogDebug, "App flattened string is NULL OR pid is 0");
    return;
  }
  if (!isWhiteListed(flattened, kGameColocateApps)) return;

  FlattenedCopy copy;
  const char *package = splitFlattened(flattened, copy).package;
  logAt(kLogDebug, "Request for Sched Colocation of Game package: %s", package);
  if (schedColocateProcess(ColocateRequest{flattened, pid}) != -1) {
    logAt(kLogDebug, "Sched Colocation enabled for Game %s", package);
  }
}
