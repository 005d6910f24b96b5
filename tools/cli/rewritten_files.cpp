#include "cli/rewritten_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "cli/file_opening.h"

namespace zangt::tool {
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
