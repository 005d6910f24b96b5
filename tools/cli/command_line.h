// What every command's entry function repeats, done once: the options parsed, the operands
// counted, a named file read, and every way out turned into an exit status.
#pragma once

#include <getopt.h>
#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

namespace zangt::tool {

// How many operands a command takes, and what it says when the count is wrong: `missing`
// (followed by the help) for too few; for too many `extra`, a format whose %s is the first
// operand too many, or `missing` again when it is null.
struct OperandCount {
  size_t least = 1;
  size_t most = SIZE_MAX;
  const char *missing = "";
  const char *extra = nullptr;
};

struct CommandLine {
  const char *name;  // "zan-gt check": the prefix of every message
  const char *help;
  const char *shortOptions;
  const option *longOptions;
  // Called for each option with getopt_long's value and argument; false stops with usage.
  std::function<bool(int, const char *)> take;
  OperandCount operands;
};

// Thrown by a command's body to end the command with `status`, once what went wrong is said.
struct CommandStop {
  int status;
};

// Parses argv by `line`, checks the operand count, then runs `body` with the operands. An
// exception from the body is said as "NAME: WHAT" and ends with kExitRejected; a CommandStop
// ends with its status. Returns the exit status.
int runCommand(int argc, char **argv, const CommandLine &line,
               const std::function<int(const std::vector<std::string> &operands)> &body);

// The regular file a user named, whole; when it cannot be read, "PATH: error: cannot read: WHY"
// on stderr and a CommandStop with kExitRejected.
std::string readNamedFile(const std::string &path);

}  // namespace zangt::tool
