// zan-gt replay: a script of the system process's events played against the library, as a timeline.
#pragma once

namespace zangt::tool {

// Reads the command's own arguments (argv[0] is its name) and returns the exit status.
int replay(int argc, char **argv);

}  // namespace zangt::tool
