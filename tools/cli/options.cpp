/*
 * Parses a command's options on a private copy of its arguments, hands each one to the caller's
 * callback, and leaves the remaining words as operands.
 */
#include "cli/options.h"

#include <stdio.h>
#include <string.h>

#include "cli/output.h"

namespace zangt::tool {

std::optional<int> parseOptions(int argc, char **argv, const std::string &command, const char *help,
                                const char *shortOptions, const option *longOptions,
                                const std::function<bool(int, const char *)> &take,
                                std::vector<std::string> &operands) {
  // getopt_long names the program by argv[0] in its messages.
  std::vector<char *> args(argv, argv + argc);
  std::string name = command;
  args[0] = name.data();
  // argv ends with a null pointer by convention, and the copy keeps that.
  args.push_back(nullptr);
  optind = 0;  // 0, not 1: also resets glibc's permutation state left by an earlier parse
  opterr = 1;
  for (int value;
       (value = getopt_long(argc, args.data(), shortOptions, longOptions, nullptr)) != -1;) {
    if (value == 'h') {
      fputs(help, stdout);
      return kExitOk;
    }
    if (value == '?' || !take(value, optarg)) {
      fputs(help, stderr);
      return kExitUsage;
    }
  }
  // getopt_long reorders the copy, not the caller's argv: "check a --strict b" becomes "check
  // --strict a b", so the operands a and b must be read from args.
  for (int i = optind; i < argc; ++i) operands.push_back(args[i]);
  return std::nullopt;
}

std::optional<int> choice(const char *value, std::initializer_list<const char *> names) {
  int index = 0;
  for (const char *name : names) {
    if (strcmp(value, name) == 0) return index;
    ++index;
  }
  return std::nullopt;
}

}  // namespace zangt::tool
