/*
 * Finds the library and the stub directory by trying places in a fixed order: an explicit setting,
 * folders relative to the running executable, then the path compiled in. Only the middle step
 * checks that the file exists.
 */
#include "probe/library_path.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zangt::tool {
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
  // readlink writes no terminator, so one byte of the buffer is held back for it.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  path[length] = '\0';
  std::string self(path);
  // "/b/tools/x" gives "/b/tools", and the callers' ".." then leads to "/b".
  return self.substr(0, self.rfind('/'));
}

std::string libraryPath(const std::string &override) {
  if (!override.empty()) return override;
  // A variable that is set but empty counts as not set.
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

}  // namespace zangt::tool
