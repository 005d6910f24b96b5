// The tool plays the system process: it loads libzan-gt with dlopen as that process does, from
// where the build put it, and binds the stub performance-lock library by its bare name through the
// loader's search path. That path is read once at process start, so the tool re-executes itself
// with the stub folder on LD_LIBRARY_PATH, and the library loads and unloads the stub exactly as
// on a device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "probe/session_records.h"
#include "sim/dlopened_library.h"
#include "sim/perf_journal.h"

namespace zangt::tool {

using Library = sim::DlopenedLibrary;

// Loads the library a command works with (--library, ZAN_GT_LIBRARY or beside the tool); on
// failure says why on stderr.
bool openLibrary(Library &library);
// The same for a command's body: a failure stops the command with kExitRejected.
void openLibraryForCommand(Library &library);

// Where the built pieces are: the library and the stub performance-lock libraries, beside the
// tool's executable first, then in the build tree.

// The stub the tool binds as the performance-lock library, by its bare name.
constexpr const char *const kStubName = sim::kRecordingStub;

// Set by the global --library option.
extern std::string gLibraryOverride;

std::string toolDirectory();
// `override`, else ZAN_GT_LIBRARY, else the library beside the tool, else the build tree's.
std::string libraryPath(const std::string &override);
std::string stubDirectory();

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
