#include "cli/files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The descriptor of the regular file at `path`, or -1 with `error` set.
int openRegular(const std::string &path, struct stat &info, std::string &error) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked right after.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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

}  // namespace

bool readRegularFile(const std::string &path, std::string &content, std::string &error) {
  struct stat info;
  int fd = openRegular(path, info, error);
  if (fd < 0) return false;
  try {
    content.assign(static_cast<size_t>(info.st_size), '\0');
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

bool readStream(int fd, size_t limit, std::string &content, std::string &error) {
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
    if (content.size() + static_cast<size_t>(got) > limit) {
      error = "more than " + std::to_string(limit >> 20) + " MiB";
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

}  // namespace zangt::tool
