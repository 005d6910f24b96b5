// The stub performance-lock library is bound by its bare name through the loader's search path,
// which is read once at process start: the tool re-executes itself with the stub folder on
// LD_LIBRARY_PATH, so the library loads and unloads the stub exactly as on a device.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zangt::tool {

// Returns only when no re-exec was needed (or it failed, with a message on stderr). Keeps
// `argv` for a later re-exec.
void ensureStubOnSearchPath(char **argv);

// A folder on the loader's search path where the recording stub stands under the names a
// device gives its performance-lock library; removed with the object.
class StandInFolder {
 public:
  explicit StandInFolder(std::string path);
  ~StandInFolder();
  StandInFolder(const StandInFolder &) = delete;
  StandInFolder &operator=(const StandInFolder &) = delete;
  // The names the stub stands in under here, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
  int listed_;
};

// The recording stub under each of `names` that the library would dlopen by that bare name and
// the loader cannot find: the tool runs itself again (same arguments) with a folder holding the
// stub under those names on LD_LIBRARY_PATH. Returns in the run that has them: the folder to
// keep for the session (null when no name needed one). Returns null with `error` set when a
// stand-in cannot be made.
std::unique_ptr<StandInFolder> standInForPerfLibraries(const std::vector<std::string> &names,
                                                       std::string &error);

}  // namespace zangt::tool
