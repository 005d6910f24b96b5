#include "sim/temporary_roots.h"

#include <dirent.h>
#include <errno.h>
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

// The records buffer of a walk, and the first error that stopped it.
struct Walk {
  char records[kRecordsSize];
  int error = 0;
  void failed() {
    if (error == 0) error = errno;
  }
};

// Removes what `folder` holds that is not a folder; returns the descriptor of its first
// subfolder, opened, or -1 when none is left or it cannot be opened (walk.error says).
int clearFiles(int folder, Walk &walk) {
  int child = -1;
  visitEntries(folder, walk.records, [&](const char *name, bool mayBeFolder) {
    if (mayBeFolder) {
      if ((child = openat(folder, name, kFolderFlags)) >= 0) return true;
      if (errno == EMFILE || errno == ENFILE) {
        walk.failed();
        return true;
      }
    }
    if (unlinkat(folder, name, 0) != 0) walk.failed();
    return false;
  });
  return child;
}

// The same with no second descriptor: a folder is what unlinkat refuses as one, and its name
// is copied to `child`.
bool clearFilesNamingFolder(int folder, Walk &walk, char (&child)[NAME_MAX + 1]) {
  return visitEntries(folder, walk.records, [&](const char *name, bool) {
    if (unlinkat(folder, name, 0) == 0) return false;
    if (errno != EISDIR) {
      walk.failed();
      return false;
    }
    strncpy(child, name, NAME_MAX);
    child[NAME_MAX] = '\0';
    return true;
  });
}

// Removes an empty subfolder of `folder`: the one just emptied, found by trying each, since
// rmdir refuses any other that still holds something. (Its inode would name it, but getdents
// and stat may disagree on inodes, as on overlay file systems.)
bool removeEmptySubfolder(int folder, Walk &walk) {
  return visitEntries(folder, walk.records, [&](const char *name, bool mayBeFolder) {
    return mayBeFolder && unlinkat(folder, name, AT_REMOVEDIR) == 0;
  });
}

// Down into the first subfolder until one holds none, then up one level through "..",
// removing the emptied one: no path is built and at most two descriptors are open.
void removeWithTwoDescriptors(int folder, Walk &walk) {
  for (long depth = 0;;) {
    int child = clearFiles(folder, walk);
    if (child >= 0) {
      close(folder);
      folder = child;
      ++depth;
      continue;
    }
    if (depth == 0 || walk.error == EMFILE || walk.error == ENFILE) break;
    int parent = openat(folder, "..", kFolderFlags);
    if (parent < 0) walk.failed();
    close(folder);
    folder = parent;
    --depth;
    // What cannot be removed would be entered again forever: stop there.
    if (folder < 0 || !removeEmptySubfolder(folder, walk)) break;
  }
  if (folder >= 0) close(folder);
}

// Makes `name`, a folder under the working folder, the working folder; a link is not followed.
bool enter(const char *name, Walk &walk) {
  int folder = openat(AT_FDCWD, name, kFolderFlags);
  if (folder < 0) {
    walk.failed();
    return false;
  }
  bool entered = fchdir(folder) == 0;
  if (!entered) walk.failed();
  close(folder);
  return entered;
}

// The same walk with one descriptor, for a process at its limit: the working folder stands
// for the folder above, and is set back afterwards.
void removeWithOneDescriptor(const char *path, Walk &walk) {
  char saved[PATH_MAX];
  if (!getcwd(saved, sizeof saved)) {
    walk.failed();
    return;
  }
  if (!enter(path, walk)) return;
  for (long depth = 0;;) {
    int folder = open(".", kFolderFlags);
    if (folder < 0) {
      walk.failed();
      break;
    }
    char child[NAME_MAX + 1];
    bool found = clearFilesNamingFolder(folder, walk, child);
    close(folder);
    if (found) {
      if (!enter(child, walk)) break;
      ++depth;
      continue;
    }
    if (depth == 0 || !enter("..", walk)) break;
    --depth;
    if ((folder = open(".", kFolderFlags)) < 0) {
      walk.failed();
      break;
    }
    bool removed = removeEmptySubfolder(folder, walk);
    close(folder);
    if (!removed) break;
  }
  if (chdir(saved) != 0) walk.failed();
}

// "zan-gt: could not remove PATH: REASON", with write alone.
void reportNotRemoved(const char *path, int error) {
  char line[PATH_MAX + 160];
  size_t length = 0;
  auto put = [&](const char *text) {
    for (; *text && length < sizeof line - 1; ++text) line[length++] = *text;
  };
  put("zan-gt: could not remove ");
  put(path);
  put(": ");
#ifdef __GLIBC__
  const char *reason = strerrordesc_np(error);
#else
  const char *reason = nullptr;
#endif
  char number[24];
  if (!reason) {
    char digits[16];
    int count = 0;
    for (unsigned value = static_cast<unsigned>(error); count == 0 || value; value /= 10) {
      digits[count++] = static_cast<char>('0' + value % 10);
    }
    size_t at = 0;
    for (const char *prefix = "error "; *prefix;) number[at++] = *prefix++;
    while (count) number[at++] = digits[--count];
    number[at] = '\0';
    reason = number;
  }
  put(reason);
  line[length++] = '\n';
  ssize_t ignored = write(STDERR_FILENO, line, length);
  (void)ignored;
}

// The descriptor kept for a removal while any root is listed: a process at its descriptor
// limit, or holding its last free one when a signal comes, can still walk its roots.
std::atomic<int> gReserve{-1};

void reserveDescriptor() {
  if (gReserve.load() >= 0) return;
  int reserve = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (reserve >= 0 && gReserve.exchange(reserve) >= 0) close(reserve);
}

void releaseReserve() {
  int reserve = gReserve.exchange(-1);
  if (reserve >= 0) close(reserve);
}

struct ListedRoot {
  std::atomic<int> listed{0};
  pid_t owner = 0;
  char path[PATH_MAX] = {};
};
constexpr int kListedRoots = 8;
ListedRoot gListedRoots[kListedRoots];

}  // namespace

sigset_t removalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStandardRemovalSignals) sigaddset(&set, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
  return set;
}

RemovalSignalsHeld::RemovalSignalsHeld() {
  sigset_t held = removalSignals();
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

RemovalSignalsHeld::~RemovalSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

bool removeTreeAt(const char *path) {
  // A file, a link or nothing needs no descriptor; unlink refuses a folder.
  if (unlink(path) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR) {
    reportNotRemoved(path, errno);
    return false;
  }
  const bool reserved = gReserve.load() >= 0;
  releaseReserve();
  Walk walk;
  int folder = open(path, kFolderFlags);
  if (folder >= 0) {
    removeWithTwoDescriptors(folder, walk);
  } else {
    walk.failed();
  }
  if (walk.error == EMFILE || walk.error == ENFILE) {
    walk.error = 0;
    removeWithOneDescriptor(path, walk);
  }
  bool gone = rmdir(path) == 0 || errno == ENOENT;
  if (!gone) reportNotRemoved(path, walk.error ? walk.error : errno);
  if (reserved) reserveDescriptor();
  return gone;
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
    reserveDescriptor();
    return slot;
  }
  return -1;
}

void unlistTemporaryRoot(int slot) {
  if (slot >= 0 && slot < kListedRoots) gListedRoots[slot].listed.store(0);
  for (const ListedRoot &root : gListedRoots) {
    if (root.listed.load() != 0) return;
  }
  releaseReserve();
}

void removeListedRoots() {
  pid_t self = getpid();
  for (ListedRoot &root : gListedRoots) {
    if (root.listed.load() != 0 && root.owner == self) removeTreeAt(root.path);
  }
}

}  // namespace zangt::sim
