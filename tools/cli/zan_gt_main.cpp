// zan-gt: what libzan-gt will decide on a device, asked of the library itself.
#include <getopt.h>
#include <stdio.h>

#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "probe/loaded_library.h"
#include "probe/root_removal.h"

namespace {

// Reads the global options, then hands the command word and everything after it to the function
// for that command, whose return value becomes the exit status. Signal handling and the colour
// decision are set up first. The query and replay commands also need the stub on the loader's
// search path before they run. Help that was asked for goes to stdout with status 0; usage after a
// mistake goes to stderr with kExitUsage.
constexpr const char kUsage[] =
    "usage: zan-gt [--library PATH] COMMAND [ARGS...]\n"
    "\n"
    "Asks libzan-gt, loaded with dlopen as the host loads it, what it decides.\n"
    "\n"
    "commands:\n"
    "  check [--strict] [--dump] [--format text|json|sarif] FILE...\n"
    "      lint each catalog (- reads standard input); say whether the library accepts it\n"
    "  query [--catalog FILE] [--network FIRST,SECOND] [-v] STRING...\n"
    "      which lists hold each flattened string, its scales and network request value\n"
    "  replay [--root DIR] [--format text|json] [--only KIND,...] [-v] [--trace FILE] SCRIPT\n"
    "      play a host session and print its timeline\n"
    "  diff [--format text|json] [--all] OLD NEW\n"
    "      what a catalog change does for the host\n"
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

// Long options without a short form start above every char value, so none can be mistaken for 'h'
// or '?'.
enum { kVersion = 256, kLibrary };

const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                           {"library", required_argument, nullptr, kLibrary},
                           {"version", no_argument, nullptr, kVersion},
                           {nullptr, 0, nullptr, 0}};

}  // namespace

int main(int argc, char **argv) {
  using namespace zangt::tool;
  // Before any temporary root exists; a re-exec installs them again.
  removeRootsOnSignals();
  decideColour();
  // getopt_long names the program by argv[0] in its messages; the re-exec uses /proc/self/exe.
  char name[] = "zan-gt";
  // The array is a local of main, so it outlives every use of argv during the run.
  argv[0] = name;
  // "+": the global options stop at the command word; the rest is the command's.
  for (int value; (value = getopt_long(argc, argv, "+h", kOptions, nullptr)) != -1;) {
    switch (value) {
      case 'h':
        fputs(kUsage, stdout);
        return kExitOk;
      case kVersion:
        printf("zan-gt %s\n", ZAN_GT_VERSION);
        return kExitOk;
      case kLibrary:
        // A repeated --library replaces the earlier one, so the last path counts.
        gLibraryOverride = optarg;
        break;
      default:
        fputs(kUsage, stderr);
        // getopt_long has already printed what was wrong, so the usage text is enough.
        return kExitUsage;
    }
  }
  if (optind >= argc) {
    fprintf(stderr, "zan-gt: no command given\n%s", kUsage);
    return kExitUsage;
  }
  std::string command = argv[optind];
  // For "zan-gt --library X check a", argc is 5 and optind 3, so the command gets two arguments,
  // with its own name as argv[0]. Both values are taken now because parseOptions resets optind.
  int commandArgc = argc - optind;
  char **commandArgv = argv + optind;
  if (command == "check") return check(commandArgc, commandArgv);
  if (command == "diff") return diff(commandArgc, commandArgv);
  if (command == "query" || command == "replay") {
    // This gets the whole argv, not the command's part, so that a re-exec keeps global options
    // such as --library.
    ensureStubOnSearchPath(argv);
    return command == "query" ? query(commandArgc, commandArgv) : replay(commandArgc, commandArgv);
  }
  if (command == "help") {
    fputs(kUsage, stdout);
    return kExitOk;
  }
  // "chek" is one edit from "check" and gets that suggestion; a word too far from all four gets
  // just the message and the usage.
  fprintf(stderr, "zan-gt: unknown command '%s'%s\n%s", command.c_str(),
          didYouMean(command, {"check", "query", "replay", "diff"}).c_str(), kUsage);
  return kExitUsage;
}
