/*
 * Builds a throwaway folder tree that stands in for a device's root and points ZAN_GT_ROOT at it
 * while the object lives. The constructor lists the folder for removal and saves the variable's
 * old value; the destructor restores that value, then deletes the tree. The file helpers work on
 * paths under root_. The variable belongs to the whole process, so overlapping roots must be
 * destroyed in reverse order of creation.
 */
#include "sim/device_root.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/temporary_roots.h"

namespace zangt::sim {
namespace {

// Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Results of mkdir are ignored
// because existing folders are normal here.
void makeDirs(const std::string &path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) break;
  }
}

// Where a root goes when TMPDIR is unset: Android has no /tmp, and its shell and tests write
// under /data/local/tmp.
#ifdef __ANDROID__
constexpr const char *kTemporaryFolder = "/data/local/tmp";
#else
constexpr const char *kTemporaryFolder = "/tmp";
#endif

}  // namespace

void removeTree(const std::string &path) { removeTreeAt(path.c_str()); }

std::string temporaryFolder() {
  const char *tmp = getenv("TMPDIR");
  return tmp && *tmp ? tmp : kTemporaryFolder;
}

DeviceRoot::DeviceRoot() {
  const std::string folder = temporaryFolder();
  std::string pattern = folder + "/zan-gt-root.XXXXXX";
  {
    // Held across both steps, so a signal cannot fall between making the folder and listing it.
    RemovalSignalsHeld held;
    if (!mkdtemp(pattern.data())) {
      // Saved at once, because building the message may change errno.
      int error = errno;
      throw std::runtime_error("cannot make a temporary device root in " + folder + ": " +
                               strerror(error));
    }
    listed_ = listTemporaryRoot(pattern.c_str());
  }
  root_ = pattern;
  for (const char *dir : {"system/etc", "dev/socket", "proc"}) makeDirs(at(dir));
  if (const char *previous = getenv("ZAN_GT_ROOT")) {
    // Copied, since the setenv below may invalidate the pointer from getenv.
    previous_ = previous;
    hadPrevious_ = true;
  }
  setenv("ZAN_GT_ROOT", root_.c_str(), 1);
}

DeviceRoot::~DeviceRoot() {
  if (hadPrevious_) {
    setenv("ZAN_GT_ROOT", previous_.c_str(), 1);
  } else {
    unsetenv("ZAN_GT_ROOT");
  }
  // A proc link to the real /proc is removed, never followed. Listed until it is gone, so
  // that a signal meanwhile still removes what is left.
  removeTree(root_);
  unlistTemporaryRoot(listed_);
}

std::string DeviceRoot::at(const std::string &relative) const { return root_ + "/" + relative; }

void DeviceRoot::writeCatalog(const std::string &xml) const {
  writeFile(schema::kCatalogUnderRoot, xml);
}

void DeviceRoot::removeCatalog() const { removeTree(catalogPath()); }

void DeviceRoot::writeFile(const std::string &relative, const std::string &content) const {
  std::string path = at(relative);
  makeDirs(path.substr(0, path.rfind('/')));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A file that cannot be opened reads as an empty string.
std::string DeviceRoot::readFile(const std::string &relative) const {
  std::ifstream in(at(relative), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void DeviceRoot::addProcess(int pid, const std::vector<int> &threads) const {
  for (int tid : threads) {
    makeDirs(at("proc/" + std::to_string(pid) + "/task/" + std::to_string(tid)));
    // The group file sits under the thread's own id: thread 4243 of process 4242 gets
    // proc/4243/sched_group_id.
    writeFile("proc/" + std::to_string(tid) + "/sched_group_id", "");
  }
}

void DeviceRoot::linkRealProc() const {
  // rmdir removes only an empty folder, so call this before addProcess; otherwise the fake proc
  // stays and the link is not made.
  rmdir(at("proc").c_str());
  symlink("/proc", at("proc").c_str());
}

}  // namespace zangt::sim
