#include "replay/device_copy.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string readLink(const std::string &path) {
  char target[PATH_MAX];
  ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  if (length < 0) return "";
  target[length] = '\0';
  return target;
}

bool isRealProc(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) && strcmp(resolved, "/proc") == 0;
}

std::string folderError(int error) {
  return error == ENAMETOOLONG ? "too deep: its path is longer than the system allows"
                               : strerror(error);
}

// The names in a folder, read whole before any is copied: one folder open at a time.
bool namesIn(const std::string &folder, std::vector<std::string> &names) {
  DIR *dir = opendir(folder.c_str());
  if (!dir) return false;
  while (const dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return true;
}

void copyEntry(RootCopy &copy, const std::string &path, std::vector<std::string> &folders) {
  std::string from = copy.from + "/" + path, to = copy.root.at(path);
  struct stat info;
  if (lstat(from.c_str(), &info) != 0) {
    refuse(copy, path, folderError(errno));
    return;
  }
  // The root's own empty folders (proc, ...) give way to what the folder holds there.
  if (!S_ISDIR(info.st_mode)) rmdir(to.c_str());
  if (S_ISDIR(info.st_mode)) {
    if (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST) {
      refuse(copy, path, "cannot copy the folder: " + folderError(errno));
    } else {
      folders.push_back(path);
    }
  } else if (S_ISREG(info.st_mode)) {
    std::string content, error;
    if (readRegularFile(from, content, error)) {
      copy.root.writeFile(path, content);
    } else {
      refuse(copy, path, "cannot read: " + error);
    }
  } else if (S_ISLNK(info.st_mode)) {
    if (path == "proc" && isRealProc(from)) {
      copy.root.linkRealProc();
    } else if (symlink(readLink(from).c_str(), to.c_str()) == 0) {
      copy.links.push_back(path);
    } else {
      refuse(copy, path, std::string("cannot copy the link: ") + strerror(errno));
    }
  } else {
    refuse(copy, path, notRegularReason(info.st_mode));
  }
}

// A list of folders still to copy, not a recursion: a tree of any depth costs no stack.
void copyTree(RootCopy &copy) {
  std::vector<std::string> folders{""};
  while (!folders.empty()) {
    std::string relative = std::move(folders.back());
    folders.pop_back();
    std::vector<std::string> names;
    if (!namesIn(copy.from + (relative.empty() ? "" : "/" + relative), names)) {
      refuse(copy, relative, "cannot read the folder: " + folderError(errno));
      continue;
    }
    for (const std::string &name : names) {
      copyEntry(copy, relative.empty() ? name : relative + "/" + name, folders);
    }
  }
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

std::vector<std::string> copyDeviceRoot(const std::string &from, const DeviceSession &root) {
  RootCopy copy{from, root, {}, {}};
  copyTree(copy);
  checkLinks(copy);
  mkdir(root.at("dev").c_str(), 0755);
  mkdir(root.at("dev/socket").c_str(), 0755);
  return copy.refused;
}

}  // namespace zangt::tool
