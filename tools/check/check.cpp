// zan-gt check: whether the library accepts a catalog (asked of the library), and a lint of
// everything in it that will silently not do what its author meant (the tool's own reading).
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"
#include "probe/loaded_library.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt check [--strict] [--dump] FILE...\n"
    "\n"
    "Says whether libzan-gt accepts each catalog (the library itself loads a copy of it under a\n"
    "temporary device root), then lists, one line each as FILE:LINE: error|warning|note:, what\n"
    "in it the library will silently skip, ignore or never match. Ends with a count line.\n"
    "\n"
    "  --strict   exit 1 when any warning was given, too\n"
    "  --dump     also show the library's own log of the load and its dump of the lists\n"
    "\n"
    "exit status: 0 the library loads every entry the file holds (warnings allowed), 1 any\n"
    "error (an entry it does not load, a DTD default that changes entries) or, with --strict,\n"
    "any warning, 2 rejected by the library, unreadable, or usage\n";

}  // namespace

int check(int argc, char **argv) {
  bool strict = false, dump = false;
  std::vector<std::string> files;
  enum { kStrict = 256, kDump };
  const option options[] = {{"help", no_argument, nullptr, 'h'},
                            {"strict", no_argument, nullptr, kStrict},
                            {"dump", no_argument, nullptr, kDump},
                            {nullptr, 0, nullptr, 0}};
  std::optional<int> done = parseOptions(
      argc, argv, "zan-gt check", kHelp, "h", options,
      [&](int value, const char *) {
        strict |= value == kStrict;
        dump |= value == kDump;
        return true;
      },
      files);
  if (done) return *done;
  if (files.empty()) {
    fprintf(stderr, "zan-gt check: no catalog file given\n%s", kHelp);
    return kExitUsage;
  }
  Library library;
  if (!openLibrary(library)) return kExitFailure;
  int status = kExitOk;
  try {
    for (const std::string &file : files)
      status = std::max(status, checkCatalogFile(library, file, strict, dump));
  } catch (const std::exception &e) {
    fprintf(stderr, "zan-gt check: %s\n", e.what());
    return kExitFailure;
  }
  return status;
}

}  // namespace zangt::tool
