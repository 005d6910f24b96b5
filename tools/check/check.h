// zan-gt check: whether the library accepts each catalog, and a lint of what it will not do.
#pragma once

namespace zangt::tool {

// Reads the command's own arguments (argv[0] is its name) and returns the exit status.
int check(int argc, char **argv);

}  // namespace zangt::tool
