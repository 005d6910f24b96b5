#include "replay/trace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "probe/root_removal.h"

namespace zangt::tool {
namespace {

std::string absolute(const std::string &path) {
  if (!path.empty() && path[0] == '/') return path;
  char *here = getcwd(nullptr, 0);
  std::string full = here ? std::string(here) + "/" + path : path;
  free(here);
  return full;
}

}  // namespace

TraceFile::~TraceFile() { discard(); }

bool TraceFile::open(const std::string &path, std::string &error) {
  if (path == "-") {
    file_ = stdout;
    return true;
  }
  struct stat info;
  bool exists = lstat(path.c_str(), &info) == 0;
  // Through a link as a shell's > would go (/dev/stdout among them): replacing it would drop
  // the link and give its target's mode to a new file.
  if (exists && S_ISLNK(info.st_mode)) return openInPlace(path, O_CREAT | O_TRUNC, error);
  if (!exists) return openTemporary(path, nullptr, error);
  if (S_ISDIR(info.st_mode)) {
    error = strerror(EISDIR);
    return false;
  }
  if (!S_ISREG(info.st_mode)) return openInPlace(path, 0, error);
  // An existing file must take writes as fopen's "w" would have.
  if (access(path.c_str(), W_OK) != 0) {
    error = strerror(errno);
    return false;
  }
  return openTemporary(path, &info, error);
}

// A device, a FIFO or what a link leads to: opened for writing as it is, never replaced. A
// FIFO waits for its reader here, before anything is played.
bool TraceFile::openInPlace(const std::string &path, int flags, std::string &error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    error = strerror(errno);
    return false;
  }
  // A regular file there now (a link's target, or one put there since the check) is written
  // from its start.
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
    error = strerror(errno);
    close(fd);
    return false;
  }
  file_ = fdopen(fd, "w");
  if (!file_) {
    error = strerror(errno);
    close(fd);
    return false;
  }
  return true;
}

bool TraceFile::openTemporary(const std::string &path, const struct stat *old, std::string &error) {
  std::string name = path + ".XXXXXX";
  int fd;
  {
    // Listed as it is made, so that a signal removes it with the device roots.
    RemovalSignalsHeld held;
    fd = mkstemp(name.data());
    if (fd < 0) {
      error = strerror(errno);
      return false;
    }
    slot_ = listForRemoval(absolute(name).c_str());
  }
  temporary_ = name;
  path_ = path;
  // The mode fopen would have given: the old file's, or a new file's under the umask.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, old ? old->st_mode & 07777 : 0666 & ~mask);
  file_ = fdopen(fd, "w");
  if (!file_) {
    error = strerror(errno);
    close(fd);
    discard();
    return false;
  }
  return true;
}

bool TraceFile::commit(std::string &error) {
  errno = 0;
  bool written = fflush(file_) == 0 && !ferror(file_);
  if (file_ != stdout && fclose(file_) != 0) written = false;
  file_ = nullptr;
  if (written && !temporary_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0) {
    written = false;
  }
  if (!written) {
    // A write that failed earlier left only the stream's error flag.
    error = strerror(errno ? errno : EIO);
    discard();
    return false;
  }
  temporary_.clear();
  unlistForRemoval(slot_);
  slot_ = -1;
  return true;
}

void TraceFile::discard() {
  if (file_ && file_ != stdout) fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  unlistForRemoval(slot_);
  slot_ = -1;
}

}  // namespace zangt::tool
