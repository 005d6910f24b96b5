// The stub performance-lock library is bound by its bare name through the loader's search path,
// which is read once at process start: the tool re-executes itself with the stub folder on
// LD_LIBRARY_PATH, so the library loads and unloads the stub exactly as on a device.
#pragma once

namespace zangt::tool {

// Returns only when no re-exec was needed (or it failed, with a message on stderr).
void ensureStubOnSearchPath(char **argv);

}  // namespace zangt::tool
