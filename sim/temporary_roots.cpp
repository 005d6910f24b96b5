#include "sim/temporary_roots.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace zangt::sim {
namespace {

// getdents64's records; readdir would allocate.
struct DirectoryRecord {
  ino64_t inode;
  off64_t next;
  unsigned short length;
  unsigned char type;
  char name[];
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr size_t kRecordsSize = 4096;

bool isDotOrDotDot(const char *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls `visit(name, mayBeFolder)` for each entry of `folder` but "." and "..", from its start,
// until it returns true; says whether it did. No allocation: safe in a signal handler.
template <typename Visit>
bool visitEntries(int folder, char (&records)[kRecordsSize], Visit visit) {
  lseek(folder, 0, SEEK_SET);
  for (long size; (size = syscall(SYS_getdents64, folder, records, sizeof records)) > 0;) {
    for (long at = 0; at < size;) {
      const DirectoryRecord *record = reinterpret_cast<const DirectoryRecord *>(records + at);
      at += record->length;
      if (isDotOrDotDot(record->name)) continue;
      if (visit(record->name, record->type == DT_DIR || record->type == DT_UNKNOWN)) return true;
    }
  }
  return false;
}

// Removes what `folder` holds that is not a folder; returns the descriptor of its first
// subfolder, opened, or -1 when none is left.
int clearFiles(int folder, char (&records)[kRecordsSize]) {
  int child = -1;
  visitEntries(folder, records, [&](const char *name, bool mayBeFolder) {
    if (mayBeFolder && (child = openat(folder, name, kFolderFlags)) >= 0) return true;
    unlinkat(folder, name, 0);
    return false;
  });
  return child;
}

// Removes an empty subfolder of `folder`: the one just emptied, found by trying each, since
// rmdir refuses any other that still holds something. (Its inode would name it, but getdents
// and stat may disagree on inodes, as on overlay file systems.)
bool removeEmptySubfolder(int folder, char (&records)[kRecordsSize]) {
  return visitEntries(folder, records, [&](const char *name, bool mayBeFolder) {
    return mayBeFolder && unlinkat(folder, name, AT_REMOVEDIR) == 0;
  });
}

struct ListedRoot {
  std::atomic<int> listed{0};
  pid_t owner = 0;
  char path[PATH_MAX] = {};
};
constexpr int kListedRoots = 8;
ListedRoot gListedRoots[kListedRoots];

}  // namespace

RemovalSignalsHeld::RemovalSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kRemovalSignals) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

RemovalSignalsHeld::~RemovalSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void removeTreeAt(const char *path) {
  int folder = open(path, kFolderFlags);
  if (folder < 0) {
    unlink(path);
    return;
  }
  // Down into the first subfolder until one holds none, then up one level through "..",
  // removing the emptied one: no path is built and one descriptor is open at a time.
  char records[kRecordsSize];
  for (long depth = 0;;) {
    int child = clearFiles(folder, records);
    if (child >= 0) {
      close(folder);
      folder = child;
      ++depth;
      continue;
    }
    if (depth == 0) break;
    int parent = openat(folder, "..", kFolderFlags);
    close(folder);
    folder = parent;
    --depth;
    // What cannot be removed would be entered again forever: stop there.
    if (folder < 0 || !removeEmptySubfolder(folder, records)) break;
  }
  if (folder >= 0) close(folder);
  rmdir(path);
}

int listTemporaryRoot(const char *path) {
  size_t length = strlen(path);
  if (length >= PATH_MAX) return -1;
  for (int slot = 0; slot < kListedRoots; ++slot) {
    ListedRoot &root = gListedRoots[slot];
    if (root.listed.load() != 0) continue;
    memcpy(root.path, path, length + 1);
    root.owner = getpid();
    root.listed.store(1);
    return slot;
  }
  return -1;
}

void unlistTemporaryRoot(int slot) {
  if (slot >= 0 && slot < kListedRoots) gListedRoots[slot].listed.store(0);
}

void removeListedRoots() {
  pid_t self = getpid();
  for (ListedRoot &root : gListedRoots) {
    if (root.listed.load() != 0 && root.owner == self) removeTreeAt(root.path);
  }
}

}  // namespace zangt::sim
