#include "replay/trace_file.h"

#include <errno.h>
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
  struct stat info;
  bool exists = stat(path.c_str(), &info) == 0;
  // An existing FILE must take writes as fopen's "w" would have; a folder cannot be replaced.
  if (exists && (S_ISDIR(info.st_mode) || access(path.c_str(), W_OK) != 0)) {
    error = strerror(S_ISDIR(info.st_mode) ? EISDIR : errno);
    return false;
  }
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
  fchmod(fd, exists ? info.st_mode & 07777 : 0666 & ~mask);
  file_ = fdopen(fd, "w");
  if (!file_) {
    error = strerror(errno);
    close(fd);
    discard();
    return false;
  }
  return true;
}

bool TraceFile::commit(const std::string &document, std::string &error) {
  bool written = fputs(document.c_str(), file_) >= 0;
  written = fclose(file_) == 0 && written;
  file_ = nullptr;
  if (!written || rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = strerror(errno);
    discard();
    return false;
  }
  temporary_.clear();
  unlistForRemoval(slot_);
  slot_ = -1;
  return true;
}

void TraceFile::discard() {
  if (file_) fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  unlistForRemoval(slot_);
  slot_ = -1;
}

}  // namespace zangt::tool
