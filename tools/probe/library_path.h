// Where the built pieces are: the library and the stub performance-lock libraries, beside the
// tool's executable first, then in the build tree.
#pragma once

#include <string>

#include "sim/perf_journal.h"

namespace zangt::tool {

// The stub the tool binds as the performance-lock library, by its bare name.
constexpr const char *const kStubName = sim::kRecordingStub;

// Set by the global --library option.
extern std::string gLibraryOverride;

std::string toolDirectory();
// `override`, else ZAN_GT_LIBRARY, else the library beside the tool, else the build tree's.
std::string libraryPath(const std::string &override);
std::string stubDirectory();

}  // namespace zangt::tool
