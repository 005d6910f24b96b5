#include "cli/files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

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

// Reads the open regular file `fd` from its start, `size` bytes when it was opened.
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

namespace {

std::string absolute(const std::string &path) {
  if (!path.empty() && path[0] == '/') return path;
  std::unique_ptr<char, decltype(&free)> here(getcwd(nullptr, 0), free);
  return here ? std::string(here.get()) + "/" + path : path;
}

// `path` as its folder and the name in it.
std::pair<std::string, std::string> splitPath(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int openFolder(const std::string &path) {
  return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool sameTimes(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

HeldFile &HeldFile::operator=(HeldFile &&other) noexcept {
  if (this == &other) return *this;
  close();
  folder_ = std::exchange(other.folder_, -1);
  fd_ = std::exchange(other.fd_, -1);
  folderPath_ = std::move(other.folderPath_);
  name_ = std::move(other.name_);
  status_ = other.status_;
  return *this;
}

void HeldFile::close() {
  if (fd_ >= 0) ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
  fd_ = folder_ = -1;
}

bool HeldFile::read(const std::string &path, std::string &content, std::string &error) {
  close();
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), free);
  if (!real) {
    error = openError(errno);
    return false;
  }
  auto [folderPath, name] = splitPath(real.get());
  folder_ = openFolder(folderPath);
  if (folder_ < 0) {
    error = openError(errno);
    return false;
  }
  fd_ = openRegular(folder_, name, O_NOFOLLOW, status_, error);
  if (fd_ < 0) {
    close();
    return false;
  }
  folderPath_ = std::move(folderPath);
  name_ = std::move(name);
  return readAll(fd_, status_.st_size, content, error);
}

bool HeldFile::unchanged(const std::string &content, std::string &error) const {
  static const char kEdited[] = "changed since it was checked: edited meanwhile";
  struct stat now;
  std::string nowContent;
  // The file read: untouched since, by its size, its time of change and its bytes (a rename
  // changes its status time, not its text).
  if (fstat(fd_, &now) != 0) {
    error = strerror(errno);
    return false;
  }
  if (now.st_size != status_.st_size || !sameTimes(now.st_mtim, status_.st_mtim)) {
    error = kEdited;
    return false;
  }
  if (!readAll(fd_, now.st_size, nowContent, error)) return false;
  if (nowContent != content) {
    error = kEdited;
    return false;
  }
  // Its name: still that file, not a link put in its place.
  if (fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    error = errno == ENOENT ? "changed since it was checked: removed" : strerror(errno);
    return false;
  }
  if (S_ISLNK(now.st_mode)) {
    error = "changed since it was checked: now a symbolic link";
    return false;
  }
  if (now.st_dev != status_.st_dev || now.st_ino != status_.st_ino) {
    error = "changed since it was checked: another file";
    return false;
  }
  return true;
}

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
  auto [folderPath, name] = splitPath(exists ? std::string(real.get()) : path);
  int folder = openFolder(folderPath);
  if (folder < 0) {
    error = strerror(errno);
    return false;
  }
  folder_ = folder;
  ownFolder_ = true;
  // The mode an open for writing would have left: the old file's, or a new file's.
  mode_t mask = umask(0);
  umask(mask);
  return begin(folder, absolute(folderPath), name, exists ? old.st_mode & 07777 : 0666 & ~mask,
               nullptr, error);
}

bool ReplacementFile::openOver(const HeldFile &file, const std::string &content,
                               std::string &error) {
  discard();
  folder_ = file.folder();
  ownFolder_ = false;
  held_ = &file;
  heldContent_ = &content;
  return begin(folder_, file.folderPath(), file.name(), file.status().st_mode & 07777,
               &file.status(), error);
}

bool ReplacementFile::begin(int folder, const std::string &folderPath, const std::string &name,
                            mode_t mode, const struct stat *owner, std::string &error) {
  name_ = name;
  // A file the user made read-only is not replaced behind their back: it must take writes as an
  // open for writing would.
  if (faccessat(folder, name.c_str(), W_OK, 0) != 0 && errno != ENOENT) {
    error = strerror(errno);
    discard();
    return false;
  }
  int fd = -1, saved = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && saved == EEXIST; ++attempt) {
    unsigned char random[4] = {};
    if (getrandom(random, sizeof random, 0) != sizeof random) {
      saved = errno;
      break;
    }
    char suffix[16];
    snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x", random[0], random[1], random[2],
             random[3]);
    std::string candidate = name + suffix;
    // Every signal held, those that remove the listed files among them, so that none comes
    // between the temporary's creation and its listing.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    fd =
        openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    saved = errno;
    if (fd >= 0) {
      temporary_ = candidate;
      slot_ = listing_.list((folderPath + "/" + candidate).c_str());
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
  if (fd < 0) {
    error = strerror(saved);
    discard();
    return false;
  }
  // The old file's owner and group before its mode: a change of owner clears set-id bits.
  struct stat made;
  if (owner && fstat(fd, &made) == 0 &&
      (made.st_uid != owner->st_uid || made.st_gid != owner->st_gid) &&
      fchown(fd, owner->st_uid, owner->st_gid) != 0) {
    error = std::string("cannot keep its owner and group: ") + strerror(errno);
    close(fd);
    discard();
    return false;
  }
  if (fchmod(fd, mode) != 0 || !(file_ = fdopen(fd, "w"))) {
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
  // The last look before the rename: the kernel offers no rename conditional on what a name
  // gives, so only the instant between the two stays open.
  if (!failure && held_ && !held_->unchanged(*heldContent_, error)) {
    discard();
    return false;
  }
  if (!failure && renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
    failure = errno;
  if (failure) {
    error = strerror(failure);
    discard();
    return false;
  }
  temporary_.clear();
  discard();
  return true;
}

void ReplacementFile::discard() {
  if (file_) fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
  listing_.unlist(slot_);
  slot_ = -1;
  if (ownFolder_ && folder_ >= 0) close(folder_);
  folder_ = -1;
  ownFolder_ = false;
  held_ = nullptr;
  heldContent_ = nullptr;
}

}  // namespace zangt::tool
