#include "replay/device_copy.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "cli/files.h"

namespace zangt::tool {
namespace {

struct RootCopy {
  std::string from;  // as the user named it, for messages
  const DeviceSession &root;
  std::vector<std::string> links;  // relative paths of the links made, checked at the end
  std::vector<std::string> refused;
};

void refuse(RootCopy &copy, const std::string &relative, const std::string &reason) {
  copy.refused.push_back(copy.from + "/" + relative + ": " + reason);
}

std::string readLinkAt(int folder, const std::string &name) {
  char target[PATH_MAX];
  ssize_t length = readlinkat(folder, name.c_str(), target, sizeof target - 1);
  if (length < 0) return "";
  target[length] = '\0';
  return target;
}

std::string readLink(const std::string &path) { return readLinkAt(AT_FDCWD, path); }

bool isRealProc(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) && strcmp(resolved, "/proc") == 0;
}

std::string folderError(int error) {
  return error == ENAMETOOLONG ? "too deep: its path is longer than the system allows"
                               : strerror(error);
}

std::function<void(const std::string &)> checkedHook;

// A folder being copied: the identity of what was opened, and its names, read whole on entry.
struct Level {
  std::string relative;
  dev_t device;
  ino_t inode;
  std::vector<std::string> names;
  size_t next = 0;
};

bool readNames(int folder, std::vector<std::string> &names) {
  int own = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = own < 0 ? nullptr : fdopendir(own);
  if (!dir) {
    if (own >= 0) close(own);
    return false;
  }
  while (const dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return true;
}

// Enters the folder open as `folder`: its level, or nullopt once refused.
std::optional<Level> enter(RootCopy &copy, int folder, const std::string &relative) {
  Level level{relative, 0, 0, {}, 0};
  struct stat info;
  if (fstat(folder, &info) != 0 || !readNames(folder, level.names)) {
    refuse(copy, relative, "cannot read the folder: " + folderError(errno));
    return std::nullopt;
  }
  level.device = info.st_dev;
  level.inode = info.st_ino;
  return level;
}

// The sub-folder `name` of `folder`, opened only if it is still the folder `checked` describes:
// never through a link, never another folder put in its place. -1 once refused.
int openFolder(RootCopy &copy, int folder, const std::string &name, const std::string &relative,
               const struct stat &checked) {
  int child = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (child >= 0 && fstat(child, &info) == 0 && info.st_dev == checked.st_dev &&
      info.st_ino == checked.st_ino) {
    return child;
  }
  int error = errno;
  if (child >= 0) close(child);
  refuse(copy, relative,
         child >= 0 || error == ELOOP || error == ENOTDIR
             ? "changed since it was checked: no longer the folder that was"
             : "cannot read the folder: " + folderError(error));
  return -1;
}

// Copies the entry `name` of `folder`; a sub-folder's descriptor is returned to be entered next,
// else -1.
int copyEntry(RootCopy &copy, int folder, const std::string &name, const std::string &path) {
  std::string to = copy.root.at(path);
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    refuse(copy, path, folderError(errno));
    return -1;
  }
  // The root's own empty folders (proc, ...) give way to what the folder holds there.
  if (!S_ISDIR(info.st_mode)) rmdir(to.c_str());
  if (S_ISDIR(info.st_mode)) {
    if (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST) {
      refuse(copy, path, "cannot copy the folder: " + folderError(errno));
      return -1;
    }
    if (checkedHook) checkedHook(path);
    return openFolder(copy, folder, name, path, info);
  }
  if (S_ISREG(info.st_mode)) {
    if (checkedHook) checkedHook(path);
    std::string content, error;
    if (readRegularFileAt(folder, name, info, content, error)) {
      copy.root.writeFile(path, content);
    } else {
      refuse(copy, path, "cannot read: " + error);
    }
  } else if (S_ISLNK(info.st_mode)) {
    // Only its text is taken; where it leads is checked in the copy, once the copy is whole.
    std::string target = readLinkAt(folder, name);
    if (path == "proc" && isRealProc(copy.from + "/proc")) {
      copy.root.linkRealProc();
    } else if (symlink(target.c_str(), to.c_str()) == 0) {
      copy.links.push_back(path);
    } else {
      refuse(copy, path, std::string("cannot copy the link: ") + strerror(errno));
    }
  } else {
    refuse(copy, path, notRegularReason(info.st_mode));
  }
  return -1;
}

// By descriptor, one folder open at a time: each entry is checked, then opened relative to its
// folder without following a link and compared with what was checked, so a tree changed during
// the copy cannot lead it outside. Back up a level through "..", which must still be the folder
// come from. A list of levels, not a recursion: a tree of any depth costs no stack.
void copyTree(RootCopy &copy) {
  int folder = open(copy.from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    refuse(copy, "", "cannot read the folder: " + folderError(errno));
    return;
  }
  std::vector<Level> levels;
  if (std::optional<Level> top = enter(copy, folder, "")) levels.push_back(std::move(*top));
  while (!levels.empty()) {
    Level &level = levels.back();
    if (level.next == level.names.size()) {
      std::string left = level.relative;
      levels.pop_back();
      if (levels.empty()) break;
      int parent = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(folder);
      folder = parent;
      struct stat info;
      if (parent < 0 || fstat(parent, &info) != 0 || info.st_dev != levels.back().device ||
          info.st_ino != levels.back().inode) {
        refuse(copy, left, "moved during the copy: the rest of the tree is not copied");
        break;
      }
      continue;
    }
    std::string name = level.names[level.next++];
    std::string path = level.relative.empty() ? name : level.relative + "/" + name;
    int child = copyEntry(copy, folder, name, path);
    if (child < 0) continue;
    std::optional<Level> entered = enter(copy, child, path);
    if (!entered) {
      close(child);
      continue;
    }
    close(folder);
    folder = child;
    levels.push_back(std::move(*entered));
  }
  if (folder >= 0) close(folder);
}

// Resolved in the copy, after every entry is in place: a link may lead through others.
void checkLinks(RootCopy &copy) {
  char top[PATH_MAX], resolved[PATH_MAX];
  if (!realpath(copy.root.rootPath().c_str(), top)) return;
  std::string inside = std::string(top) + "/";
  for (const std::string &link : copy.links) {
    std::string target = readLink(copy.root.at(link));
    if (!realpath(copy.root.at(link).c_str(), resolved)) {
      refuse(copy, link, "a symbolic link to " + target + ", which leads nowhere in the copy");
    } else if (std::string(resolved).rfind(inside, 0) != 0) {
      refuse(copy, link,
             "a symbolic link to " + target +
                 ", which leaves the copy (the library's writes would follow it)");
    }
  }
}

}  // namespace

void setCheckedHook(std::function<void(const std::string &relative)> hook) {
  checkedHook = std::move(hook);
}

std::vector<std::string> copyDeviceRoot(const std::string &from, const DeviceSession &root) {
  RootCopy copy{from, root, {}, {}};
  copyTree(copy);
  checkLinks(copy);
  mkdir(root.at("dev").c_str(), 0755);
  mkdir(root.at("dev/socket").c_str(), 0755);
  return copy.refused;
}

}  // namespace zangt::tool
