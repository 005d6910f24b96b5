#include "cli/files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <new>

namespace zangt::tool {
namespace {

std::string openError(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case ELOOP:
      return "too many levels of symbolic links";
    case ENAMETOOLONG:
      return "the path is too long";
    case ENXIO:
      return "a device or socket with nothing behind it, not a regular file";
    default:
      return strerror(error);
  }
}

}  // namespace

const char *notRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a file";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode)) return "a character device, not a regular file";
  if (S_ISBLK(mode)) return "a block device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

const char kTooLargeError[] = "larger than 64 MiB, the most the tool reads of a file";

namespace {

// The descriptor of the regular file `path` names in `folder`, or -1 with `error` set.
int openRegular(int folder, const std::string &path, int flags, struct stat &info,
                std::string &error) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked right after.
  int fd = openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
  if (fd < 0) {
    error = openError(errno);
    return -1;
  }
  if (fstat(fd, &info) != 0) {
    error = strerror(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = notRegularReason(info.st_mode);
    close(fd);
    return -1;
  }
  return fd;
}

// Reads the open regular file `fd`, of `size` bytes when it was opened, and closes it.
bool readOpened(int fd, off_t size, std::string &content, std::string &error) {
  if (static_cast<uintmax_t>(size) > kMaxFileBytes) {
    error = kTooLargeError;
    close(fd);
    return false;
  }
  try {
    content.assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc &) {
    error = "too large to read into memory";
    close(fd);
    return false;
  }
  // The size seen at open bounds the read: a file that grows meanwhile is read as it was.
  size_t done = 0;
  while (done < content.size()) {
    ssize_t got = read(fd, &content[done], content.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  content.resize(done);
  close(fd);
  return true;
}

}  // namespace

int openRegularFile(const std::string &path, struct stat &info, std::string &error) {
  return openRegular(AT_FDCWD, path, 0, info, error);
}

bool readRegularFile(const std::string &path, std::string &content, std::string &error) {
  struct stat info;
  int fd = openRegular(AT_FDCWD, path, 0, info, error);
  return fd >= 0 && readOpened(fd, info.st_size, content, error);
}

bool readRegularFileAt(int folder, const std::string &name, const struct stat &checked,
                       std::string &content, std::string &error) {
  struct stat info;
  int fd = openRegular(folder, name, O_NOFOLLOW, info, error);
  if (fd < 0 && errno == ELOOP) error = "changed since it was checked: now a symbolic link";
  if (fd < 0) return false;
  if (info.st_dev != checked.st_dev || info.st_ino != checked.st_ino) {
    error = "changed since it was checked: another file";
    close(fd);
    return false;
  }
  return readOpened(fd, info.st_size, content, error);
}

bool readStream(int fd, std::string &content, std::string &error) {
  content.clear();
  char buffer[1 << 16];
  while (true) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = strerror(errno);
      return false;
    }
    if (got == 0) return true;
    if (content.size() + static_cast<size_t>(got) > kMaxFileBytes) {
      error = kTooLargeError;
      return false;
    }
    try {
      content.append(buffer, static_cast<size_t>(got));
    } catch (const std::bad_alloc &) {
      error = "too large to read into memory";
      return false;
    }
  }
}

namespace {

std::string absolute(const std::string &path) {
  if (!path.empty() && path[0] == '/') return path;
  std::unique_ptr<char, decltype(&free)> here(getcwd(nullptr, 0), free);
  return here ? std::string(here.get()) + "/" + path : path;
}

}  // namespace

bool ReplacementFile::open(const std::string &path, bool create, std::string &error) {
  discard();
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), free);
  struct stat old;
  bool exists = real && stat(real.get(), &old) == 0;
  if (!exists && !(create && errno == ENOENT)) {
    error = strerror(errno);
    return false;
  }
  if (exists && S_ISDIR(old.st_mode)) {
    error = strerror(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(old.st_mode)) {
    error = "not a regular file";
    return false;
  }
  // A file the user made read-only is not replaced behind their back: it must take writes as an
  // open for writing would.
  if (exists && access(real.get(), W_OK) != 0) {
    error = strerror(errno);
    return false;
  }
  std::string target = exists ? std::string(real.get()) : path;
  std::string name = target + ".XXXXXX";
  int fd;
  {
    // Every signal held, those that remove the listed files among them, so that none comes
    // between the temporary's creation and its listing.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    fd = mkstemp(name.data());
    int saved = errno;
    if (fd >= 0) slot_ = listing_.list(absolute(name).c_str());
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
      error = strerror(saved);
      return false;
    }
  }
  temporary_ = name;
  path_ = target;
  // The mode an open for writing would have left: the old file's, or a new file's.
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, exists ? old.st_mode & 07777 : 0666 & ~mask) != 0 || !(file_ = fdopen(fd, "w"))) {
    error = strerror(errno);
    close(fd);
    discard();
    return false;
  }
  return true;
}

bool ReplacementFile::commit(std::string &error) {
  int failure = file_ ? 0 : EBADF;
  errno = 0;
  // A write that failed earlier left only the stream's error flag.
  if (!failure && (fflush(file_) != 0 || ferror(file_) || fsync(fileno(file_)) != 0))
    failure = errno ? errno : EIO;
  if (file_ && fclose(file_) != 0 && !failure) failure = errno;
  file_ = nullptr;
  if (!failure && rename(temporary_.c_str(), path_.c_str()) != 0) failure = errno;
  if (failure) {
    error = strerror(failure);
    discard();
    return false;
  }
  temporary_.clear();
  listing_.unlist(slot_);
  slot_ = -1;
  return true;
}

void ReplacementFile::discard() {
  if (file_) fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  listing_.unlist(slot_);
  slot_ = -1;
}

}  // namespace zangt::tool
