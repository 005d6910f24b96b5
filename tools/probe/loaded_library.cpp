#include "probe/loaded_library.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zangt::tool {
namespace {

bool exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string gLibraryOverride;

std::string logText(const LogLine &line) {
  std::string text = line.text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

const char *priorityLetter(int priority) {
  static const char *const kLetters[] = {"?", "V", "V", "D", "I", "W", "E", "F", "S"};
  return priority >= 0 && priority <= 8 ? kLetters[priority] : "?";
}

std::string toolDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  path[length] = '\0';
  std::string self(path);
  return self.substr(0, self.rfind('/'));
}

// Where a build puts the library and the stubs beside the tool: the CMake tree (build/tools/,
// build/, build/sim/lib/) and a platform build's host output (bin/, lib64/).
namespace {
std::string besideTool(const char *const folders[2], const char *file) {
  for (int i = 0; i < 2; ++i) {
    std::string folder = toolDirectory() + "/" + folders[i];
    if (exists(folder + "/" + file)) return folder;
  }
  return "";
}
}  // namespace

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

void ensureStubOnSearchPath(char **argv) {
  std::string stubs = stubDirectory();
  const char *current = getenv("LD_LIBRARY_PATH");
  std::string path = current ? current : "";
  if (getenv("ZAN_GT_TOOL_REEXEC") ||
      (":" + path + ":").find(":" + stubs + ":") != std::string::npos) {
    return;
  }
  setenv("LD_LIBRARY_PATH", (path.empty() ? stubs : stubs + ":" + path).c_str(), 1);
  setenv("ZAN_GT_TOOL_REEXEC", "1", 1);
  execv("/proc/self/exe", argv);
  fprintf(stderr, "zan-gt: cannot re-execute with the stub folder on LD_LIBRARY_PATH: %s\n",
          strerror(errno));
}

void setProperty(const std::string &key, const std::string &value) {
  property_set(key.c_str(), value.c_str());
}

// The host store treats an empty value as unset.
void unsetProperty(const std::string &key) { property_set(key.c_str(), ""); }

bool openLibrary(Library &library) {
  std::string error, path = libraryPath(gLibraryOverride);
  if (!library.load(path, error)) {
    fprintf(stderr, "zan-gt: cannot load %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

std::optional<int> networkRequestValue(const sim::PerfCall &call) {
  if (call.function != "perf_lock_acq" || call.list.size() != 2) return std::nullopt;
  return call.list[1];
}

}  // namespace zangt::tool
