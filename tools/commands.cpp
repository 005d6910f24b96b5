/*
 * Builds the tool's usage and dispatches its command word, both from one constant table.
 * runCommandWord compares the word with the rows in order, prepares the loader's search path if
 * the matching row asks for it, and returns what the row's function returns. A word that matches
 * no row ends in a usage error on stderr, while help prints the same usage to stdout.
 */
#include "commands.h"

#include <stdio.h>

#include <vector>

#include "check/check.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "diff/diff.h"
#include "probe/loaded_library.h"
#include "query/query.h"
#include "replay/replay.h"

namespace zangt::tool {
namespace {

// The rows are positional and follow Command's field order; their own order is the order of the
// usage. usage() indents just the first line of each text, so the continuation lines carry their
// own spaces.
const Command kCommands[] = {
    {"check",
     "[--strict] [--dump] [--format text|json|sarif] [--device REPORT]... [--set NAME=VALUE]...\n"
     "         FILE... | --fix FILE...",
     "lint each catalog (- reads standard input); say whether the library accepts it;\n"
     "      --fix: apply each finding's one safe fix in place; --device: judge it against the\n"
     "      devices of bug reports",
     check, true},
    {"query", "[--catalog FILE] [--network FIRST,SECOND] [--device REPORT] [-v] STRING...",
     "which lists hold each flattened string, its scales and network request value", query, true},
    {"replay",
     "[--root DIR] [--format text|json] [--only KIND,...] [-v] [--trace FILE] SCRIPT\n"
     "         | --events FILE [--catalog FILE] [--compare NEW] [--print-script]\n"
     "           [--version-code PKG=N]... [--default-version-code N] [--set NAME=VALUE]...\n"
     "           [--root DIR] [--format ...]",
     "play a host session, or a device's events log or bug report, and print its timeline;\n"
     "      --compare: only what a catalog change changes in it",
     replay, true},
    {"diff", "[--format text|json] [--all] [--device REPORT]... OLD NEW",
     "what a catalog change does for the host", diff, true},
};

constexpr const char kUsageTop[] =
    "usage: zan-gt [--library PATH] COMMAND [ARGS...]\n"
    "\n"
    "Asks libzan-gt, loaded with dlopen as the host loads it, what it decides.\n"
    "\n"
    "commands:\n";

constexpr const char kUsageBottom[] =
    "\n"
    "options (before COMMAND; the command's own options follow it):\n"
    "  --library PATH   the libzan-gt.so to load (also ZAN_GT_LIBRARY); default: the one\n"
    "                   built beside this tool\n"
    "  --version        the tool's version\n"
    "  -h, --help       this text; `zan-gt COMMAND --help` describes a command\n"
    "\n"
    "exit status: 0 done; 1 and 2 as each command says (1: findings or a change, 2: the library\n"
    "rejects a catalog, a file cannot be read or the library cannot be loaded); 64 a command\n"
    "line that cannot run\n";

}  // namespace

std::string usage() {
  std::string text = kUsageTop;
  for (const Command &command : kCommands) {
    // The std::string has to come first, since + cannot join two char pointers.
    text += std::string("  ") + command.name + " " + command.options + "\n      " +
            command.summary + "\n";
  }
  return text + kUsageBottom;
}

int runCommandWord(int argc, char **argv, char **toolArgv) {
  // argc is not looked at here, so the caller must pass at least one word.
  const std::string word = argv[0];
  // help is no row of the table, so it is answered before the search and is not among the names
  // given to didYouMean.
  if (word == "help") {
    fputs(usage().c_str(), stdout);
    return kExitOk;
  }
  // Filled as rows fail to match, so it holds the whole table exactly when the loop ends without a
  // match.
  std::vector<std::string> names;
  for (const Command &command : kCommands) {
    if (word != command.name) {
      names.push_back(command.name);
      continue;
    }
    // Has to come before run, so that a re-exec with the tool's own arguments happens before the
    // command has done any work.
    if (command.bindsStub) ensureStubOnSearchPath(toolArgv);
    return command.run(argc, argv);
  }
  fprintf(stderr, "zan-gt: unknown command '%s'%s\n%s", word.c_str(),
          didYouMean(word, names).c_str(), usage().c_str());
  return kExitUsage;
}

}  // namespace zangt::tool
