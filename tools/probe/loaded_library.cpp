#include "probe/loaded_library.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "cli/command_line.h"
#include "cli/output.h"
#include "probe/root_removal.h"
#include "sim/device_root.h"

namespace zangt::tool {

bool openLibrary(Library &library) {
  std::string error, path = libraryPath(gLibraryOverride);
  if (!library.load(path, error)) {
    fprintf(stderr, "zan-gt: cannot load %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

void openLibraryForCommand(Library &library) {
  if (!openLibrary(library)) throw CommandStop{kExitRejected};
}

namespace {

bool exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Where a build puts the library and the stubs beside the tool: the CMake tree (build/tools/,
// build/, build/sim/lib/) and a platform build's host output (bin/, lib64/).
std::string besideTool(const char *const folders[2], const char *file) {
  for (int i = 0; i < 2; ++i) {
    std::string folder = toolDirectory() + "/" + folders[i];
    if (exists(folder + "/" + file)) return folder;
  }
  return "";
}

}  // namespace

std::string gLibraryOverride;

std::string toolDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  path[length] = '\0';
  std::string self(path);
  return self.substr(0, self.rfind('/'));
}

std::string libraryPath(const std::string &override) {
  if (!override.empty()) return override;
  if (const char *env = getenv("ZAN_GT_LIBRARY"); env && *env) return env;
  static const char *const kFolders[2] = {"..", "../lib64"};
  std::string beside = besideTool(kFolders, "libzan-gt.so");
  return beside.empty() ? ZAN_GT_DEFAULT_LIBRARY : beside + "/libzan-gt.so";
}

std::string stubDirectory() {
  if (const char *env = getenv("ZAN_GT_STUB_DIR"); env && *env) return env;
  static const char *const kFolders[2] = {"../sim/lib", "../lib64"};
  std::string beside = besideTool(kFolders, kStubName);
  return beside.empty() ? ZAN_GT_DEFAULT_STUB_DIR : beside;
}

namespace {

constexpr const char kStandInVariable[] = "ZAN_GT_STAND_IN";

char **gToolArgv = nullptr;

// Whether the loader would find `name` as it is: already loaded, or a file in a folder of the
// search path. The default folders are left out: a device's library is not on the build
// machine, and a name that is (libc.so.6) is loaded already.
bool loaderFinds(const std::string &name) {
  if (void *loaded = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    dlclose(loaded);
    return true;
  }
  const char *path = getenv("LD_LIBRARY_PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = std::min(folders.find(':', start), folders.size());
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && exists(folder + "/" + name)) return true;
    start = end + 1;
  }
  return false;
}

// Names the library would dlopen (bare, not empty) that nothing on the search path answers.
std::vector<std::string> namesToStandIn(const std::vector<std::string> &names) {
  std::vector<std::string> missing;
  for (const std::string &name : names) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
      continue;
    }
    if (!loaderFinds(name)) missing.push_back(name);
  }
  return missing;
}

// Runs the tool again (`argv`) with `folder` first on the loader's search path and `variable`
// set to `value`; returns only when it cannot.
void reexecWithFolder(char **argv, const std::string &folder, const char *variable,
                      const char *value) {
  const char *current = getenv("LD_LIBRARY_PATH");
  std::string path = current && *current ? folder + ":" + current : folder;
  setenv("LD_LIBRARY_PATH", path.c_str(), 1);
  setenv(variable, value, 1);
  execv("/proc/self/exe", argv);
}

// Makes the folder, runs the tool again with it first on the search path; returns only on
// failure.
void reexecWithStandIns(const std::vector<std::string> &names, std::string &error) {
  std::string folder = sim::temporaryFolder() + "/zan-gt-stand-in.XXXXXX";
  int listed = -1;
  {
    RemovalSignalsHeld held;
    if (!mkdtemp(folder.data())) {
      error = std::string("cannot make a folder for the stand-in: ") + strerror(errno);
      return;
    }
    listed = listForRemoval(folder.c_str());
  }
  std::string stub = stubDirectory() + "/" + kStubName;
  for (const std::string &name : names) {
    if (symlink(stub.c_str(), (folder + "/" + name).c_str()) != 0) {
      error = "cannot stand the stub in for " + name + ": " + strerror(errno);
    }
  }
  if (error.empty() && gToolArgv) {
    reexecWithFolder(gToolArgv, folder, kStandInVariable, folder.c_str());
    error = std::string("cannot run the tool again with the stand-in: ") + strerror(errno);
  } else if (error.empty()) {
    error = "the tool's arguments are not known: it cannot run again with the stand-in";
  }
  sim::removeTree(folder);
  unlistForRemoval(listed);
}

}  // namespace

void ensureStubOnSearchPath(char **argv) {
  gToolArgv = argv;
  std::string stubs = stubDirectory();
  const char *current = getenv("LD_LIBRARY_PATH");
  std::string path = current ? current : "";
  if (getenv("ZAN_GT_TOOL_REEXEC") ||
      (":" + path + ":").find(":" + stubs + ":") != std::string::npos) {
    return;
  }
  reexecWithFolder(argv, stubs, "ZAN_GT_TOOL_REEXEC", "1");
  fprintf(stderr, "zan-gt: cannot re-execute with the stub folder on LD_LIBRARY_PATH: %s\n",
          strerror(errno));
}

StandInFolder::StandInFolder(std::string path)
    : path_(std::move(path)), listed_(listForRemoval(path_.c_str())) {}

StandInFolder::~StandInFolder() {
  sim::removeTree(path_);
  unlistForRemoval(listed_);
}

std::vector<std::string> StandInFolder::names() const {
  std::vector<std::string> names;
  if (DIR *folder = opendir(path_.c_str())) {
    while (const dirent *entry = readdir(folder)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        names.push_back(entry->d_name);
    }
    closedir(folder);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<StandInFolder> standInForPerfLibraries(const std::vector<std::string> &names,
                                                       std::string &error) {
  const char *given = getenv(kStandInVariable);
  // The run that has the folder: it is this one's to remove, whatever it holds.
  std::unique_ptr<StandInFolder> folder;
  if (given && *given) {
    folder = std::make_unique<StandInFolder>(given);
    unsetenv(kStandInVariable);
  }
  std::vector<std::string> missing = namesToStandIn(names);
  if (missing.empty()) return folder;
  if (folder) {
    error = "the stand-in for " + missing[0] + " is not on the loader's search path";
    return nullptr;
  }
  reexecWithStandIns(missing, error);
  return nullptr;
}

}  // namespace zangt::tool
