// zan-gt diff: what a catalog change does for the system process.
#pragma once

namespace zangt::tool {

// Reads the command's own arguments (argv[0] is its name) and returns the exit status.
int diff(int argc, char **argv);

}  // namespace zangt::tool
