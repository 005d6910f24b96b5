// The tool plays the host: it loads libzan-gt with dlopen as the host does, and reads the lines
// the loaded library logs.
#pragma once

#include "probe/log_lines.h"
#include "sim/host_library.h"

namespace zangt::tool {

using Library = sim::HostLibrary;

// Loads the library a command works with (--library, ZAN_GT_LIBRARY or beside the tool); on
// failure says why on stderr.
bool openLibrary(Library &library);
// The same for a command's body: a failure stops the command with kExitRejected.
void openLibraryForCommand(Library &library);

}  // namespace zangt::tool
