#include "cli/files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "cli/file_opening.h"

namespace zangt::tool {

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

const char *notRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a file";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode)) return "a character device, not a regular file";
  if (S_ISBLK(mode)) return "a block device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

const char kTooLargeError[] = "larger than 64 MiB, the most the tool reads of a file";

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

bool readAll(int fd, off_t size, std::string &content, std::string &error) {
  if (static_cast<uintmax_t>(size) > kMaxFileBytes) {
    error = kTooLargeError;
    return false;
  }
  try {
    content.assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc &) {
    error = "too large to read into memory";
    return false;
  }
  // The size seen at open bounds the read: a file that grows meanwhile is read as it was.
  size_t done = 0;
  while (done < content.size()) {
    ssize_t got = pread(fd, &content[done], content.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = strerror(errno);
      return false;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  content.resize(done);
  return true;
}

namespace {

// The same, then closes `fd`.
bool readOpened(int fd, off_t size, std::string &content, std::string &error) {
  bool read = readAll(fd, size, content, error);
  close(fd);
  return read;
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

}  // namespace zangt::tool
