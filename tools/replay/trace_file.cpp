#include "replay/trace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zangt::tool {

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
  if (exists && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
    return openInPlace(path, 0, error);
  // A regular file, or a path where nothing stands: an existing file must take writes as
  // fopen's "w" would have.
  if (!replacement_.open(path, true, error)) return false;
  file_ = replacement_.stream();
  return true;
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

bool TraceFile::commit(std::string &error) {
  if (file_ == replacement_.stream()) {
    file_ = nullptr;
    return replacement_.commit(error);
  }
  errno = 0;
  bool written = fflush(file_) == 0 && !ferror(file_);
  if (file_ != stdout && fclose(file_) != 0) written = false;
  file_ = nullptr;
  if (!written) {
    // A write that failed earlier left only the stream's error flag.
    error = strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

void TraceFile::discard() {
  if (file_ && file_ != stdout && file_ != replacement_.stream()) fclose(file_);
  file_ = nullptr;
  replacement_.discard();
}

}  // namespace zangt::tool
