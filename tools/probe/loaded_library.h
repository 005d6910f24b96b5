// The tool plays the host: it loads libzan-gt with dlopen as the host does, sets the system
// properties the library reads, puts the stub performance-lock library on the search path and
// reads the library's log lines.
#pragma once

#include <optional>
#include <string>

#include "common/properties.h"
#include "sim/host_library.h"
#include "sim/log_capture.h"
#include "sim/perf_journal.h"
#include "zan_gt.h"

namespace zangt::tool {

// The library's log lines, captured as the tests capture them.
using sim::gLogSink;
using sim::LogLine;
using sim::takeLog;

// A line's text without the trailing newline some messages carry.
std::string logText(const LogLine &line);
// "D", "I", "E", ... for a priority.
const char *priorityLetter(int priority);

// Where the built pieces are: beside the tool's executable first, then the build tree.
std::string toolDirectory();
std::string libraryPath(const std::string &override);
std::string stubDirectory();

// The stub performance-lock library is bound by its bare name through the loader's search
// path, which is read once at process start: the tool re-executes itself with the stub folder
// on LD_LIBRARY_PATH, so the library loads and unloads the stub exactly as on a device.
// Returns only when no re-exec was needed (or it failed, with a message on stderr).
void ensureStubOnSearchPath(char **argv);
constexpr const char *const kStubName = sim::kRecordingStub;

using Library = sim::HostLibrary;

// Set by the global --library option.
extern std::string gLibraryOverride;

// Loads the library a subcommand works with (--library, ZAN_GT_LIBRARY or beside the tool); on
// failure says why on stderr.
bool openLibrary(Library &library);

void setProperty(const std::string &key, const std::string &value);
void unsetProperty(const std::string &key);

// The value a network request asked for: the second of the pair perf_lock_acq was given.
std::optional<int> networkRequestValue(const sim::PerfCall &call);

}  // namespace zangt::tool
