// The device's fixed paths (catalog, daemon socket, /proc). Host builds take them under
// $ZAN_GT_ROOT so that tests and tools can stand up a fake device; Android uses them as written.
#pragma once

namespace zangt {

// The prefix for every fixed path, read at each use: "" on Android, or when ZAN_GT_ROOT is
// unset or empty.
const char *deviceRoot();

}  // namespace zangt
