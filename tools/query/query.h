// zan-gt query: for each flattened string, what the library answers from a catalog.
#pragma once

namespace zangt::tool {

// Reads the command's own arguments (argv[0] is its name) and returns the exit status.
int query(int argc, char **argv);

}  // namespace zangt::tool
