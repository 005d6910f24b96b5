// zan-gt: what libzan-gt will decide on a device, asked of the library itself.
#include <stdio.h>
#include <string.h>

#include <string>

#include "commands.h"
#include "host.h"
#include "output.h"
#include "suggestions.h"

namespace {

constexpr const char kUsage[] =
    "usage: zan-gt [--library PATH] COMMAND [ARGS...]\n"
    "\n"
    "Asks libzan-gt, loaded with dlopen as the host loads it, what it decides.\n"
    "\n"
    "commands:\n"
    "  check [--strict] [--dump] FILE...   lint a catalog; say whether the library accepts it\n"
    "  query [--catalog FILE] [-v] STRING...  which lists hold each flattened string\n"
    "  replay [--root DIR] SCRIPT           play a host session and print its timeline\n"
    "  diff [--format text|json] [--all] OLD NEW  what a catalog change does for the host\n"
    "\n"
    "options:\n"
    "  --library PATH   the libzan-gt.so to load (also ZAN_GT_LIBRARY); default: the one\n"
    "                   built beside this tool\n"
    "  -h, --help       this text; `zan-gt COMMAND --help` describes a command\n";

}  // namespace

int main(int argc, char **argv) {
  using namespace zangt::tool;
  decideColour();
  int index = 1;
  while (index < argc && argv[index][0] == '-') {
    std::string option = argv[index];
    if (option == "-h" || option == "--help") {
      fputs(kUsage, stdout);
      return kExitOk;
    }
    if (option == "--library" && index + 1 < argc) {
      gLibraryOverride = argv[index + 1];
      index += 2;
      continue;
    }
    if (option.rfind("--library=", 0) == 0) {
      gLibraryOverride = option.substr(strlen("--library="));
      ++index;
      continue;
    }
    fprintf(stderr, "zan-gt: unknown option '%s'\n%s", option.c_str(), kUsage);
    return kExitFailure;
  }
  if (index >= argc) {
    fputs(kUsage, stderr);
    return kExitFailure;
  }
  std::string command = argv[index];
  int commandArgc = argc - index;
  char **commandArgv = argv + index;
  if (command == "check") return check(commandArgc, commandArgv);
  if (command == "diff") return diff(commandArgc, commandArgv);
  if (command == "query" || command == "replay") {
    ensureStubOnSearchPath(argv);
    return command == "query" ? query(commandArgc, commandArgv) : replay(commandArgc, commandArgv);
  }
  if (command == "help") {
    fputs(kUsage, stdout);
    return kExitOk;
  }
  fprintf(stderr, "zan-gt: unknown command '%s'%s\n%s", command.c_str(),
          didYouMean(command, {"check", "query", "replay", "diff"}).c_str(), kUsage);
  return kExitFailure;
}
