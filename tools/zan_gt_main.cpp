// zan-gt: what libzan-gt will decide on a device, asked of the library itself.
#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "cli/output.h"
#include "commands.h"
#include "probe/loaded_library.h"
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
  int status = runCommandWord(argc - optind, argv + optind, argv);
  // An answer that never reached its reader (a full disk, a closed file) is no answer.
  const bool flushed = fflush(stdout) == 0;
  if (!flushed || ferror(stdout)) {
    // errno names the cause only when this flush failed; an earlier write's is gone.
    const std::string why = flushed ? "" : std::string(": ") + strerror(errno);
    fprintf(stderr, "zan-gt: cannot write standard output%s\n", why.c_str());
    return kExitRejected;
  }
  return status;
}
