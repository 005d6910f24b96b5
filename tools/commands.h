// zan-gt's commands in one table: the usage, the dispatch and "did you mean" all read it.
#pragma once

#include <string>

namespace zangt::tool {

struct Command {
  const char *name;
  const char *options;  // the synopsis after the name in the usage
  const char *summary;  // the usage's second line
  // Reads the command's own arguments (argv[0] is its name) and returns the exit status.
  int (*run)(int argc, char **argv);
  // Binds the recording stub by its bare name, so the stub's folder must be on the loader's
  // search path before the process starts.
  bool bindsStub;
};

// The whole usage of the tool, its commands listed from the table.
std::string usage();

// Runs the command that `argv[0]` names; `toolArgv` is the tool's own, for a re-exec. An unknown
// word is a usage error, with the nearest command suggested.
int runCommandWord(int argc, char **argv, char **toolArgv);

}  // namespace zangt::tool
