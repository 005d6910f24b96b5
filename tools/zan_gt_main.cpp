// zan-gt: what libzan-gt will decide on a device, asked of the library itself.
#include <getopt.h>
#include <stdio.h>

#include "cli/output.h"
#include "commands.h"
#include "probe/library_path.h"
#include "probe/root_removal.h"

namespace {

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
  argv[0] = name;
  // "+": the global options stop at the command word; the rest is the command's.
  for (int value; (value = getopt_long(argc, argv, "+h", kOptions, nullptr)) != -1;) {
    switch (value) {
      case 'h':
        fputs(usage().c_str(), stdout);
        return kExitOk;
      case kVersion:
        printf("zan-gt %s\n", ZAN_GT_VERSION);
        return kExitOk;
      case kLibrary:
        gLibraryOverride = optarg;
        break;
      default:
        fputs(usage().c_str(), stderr);
        return kExitUsage;
    }
  }
  if (optind >= argc) {
    fprintf(stderr, "zan-gt: no command given\n%s", usage().c_str());
    return kExitUsage;
  }
  return runCommandWord(argc - optind, argv + optind, argv);
}
