// zan-gt query: for each flattened string, what the library answers from a catalog.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "host.h"
#include "output.h"
#include "query_answers.h"
#include "sim/device_root.h"
#include "sim/perf_journal.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt query [--catalog FILE] [-v] STRING...\n"
    "\n"
    "Loads the catalog into libzan-gt (a copy under a temporary device root) and, for each\n"
    "flattened string (package/activity/version), asks the library whether each of the five\n"
    "lists holds it, the three animation scales when AnimTriggerApps does, and the value of\n"
    "the network request it would send (through the stub performance-lock library).\n"
    "\n"
    "  --catalog FILE   the catalog; default $ZAN_GT_ROOT/system/etc/whitelistedapps.xml\n"
    "  -v               show the library's own log lines for each answer\n"
    "\n"
    "exit status: 0 answered, 2 the catalog is unreadable or rejected, or usage\n";

}  // namespace

int query(int argc, char **argv) {
  bool verbose = false;
  std::string catalog;
  std::vector<std::string> strings;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "-v" || arg == "--verbose") {
      verbose = true;
    } else if (arg == "--catalog" && i + 1 < argc) {
      // Takes the next argument as the value and steps over it. A --catalog that ends the command
      // line fails the test on argc and falls through to the unknown-option branch.
      catalog = argv[++i];
    } else if (arg.rfind("--catalog=", 0) == 0) {
      // rfind from position 0 can match only at the start, so the test is for a prefix.
      // `--catalog=a.xml` gives `a.xml`; a bare `--catalog=` leaves the name empty, which selects
      // the default path below.
      catalog = arg.substr(strlen("--catalog="));
    } else if (arg == "--") {
      // Everything after `--` is a string, even with a leading dash; running i up to argc ends the
      // outer loop as well.
      for (++i; i < argc; ++i) strings.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      fprintf(stderr, "zan-gt query: unknown option '%s'\n%s", arg.c_str(), kHelp);
      return kExitFailure;
    } else {
      // A lone `-` lands here too, since the option test wants more than one character.
      strings.push_back(arg);
    }
  }
  if (strings.empty()) {
    fprintf(stderr, "zan-gt query: no flattened string given\n%s", kHelp);
    return kExitFailure;
  }
  if (catalog.empty()) {
    const char *root = getenv("ZAN_GT_ROOT");
    catalog = std::string(root ? root : "") + "/system/etc/whitelistedapps.xml";
  }
  std::ifstream in(catalog, std::ios::binary);
  std::stringstream content;
  if (!in || !(content << in.rdbuf())) {
    fprintf(stderr, "%s: error: cannot read: %s\n", catalog.c_str(), strerror(errno));
    return kExitFailure;
  }

  Library library;
  if (!openLibrary(library)) return kExitFailure;
  try {
    // The journal's path lies under the root, so the root is declared first and destroyed last.
    sim::DeviceRoot root;
    sim::PerfJournal journal(root.at("perf-journal"));
    setProperty("persist.debug.gtlogs_enable", "1");
    // The stub's name has to be set before init, which is when the library loads it.
    setProperty("ro.vendor.extension_library", kStubName);
    unsetProperty("debug.enable.gamed");
    library.init();
    // Drops the lines of init, as the call after the parse drops those of the load, so that -v
    // shows only what the answers log.
    takeLog();
    root.writeCatalog(content.str());
    int loaded = library.parseWhiteListedAppsXml();
    takeLog();
    if (loaded != 0) {
      fprintf(stderr, "%s: error: rejected by the library; `zan-gt check %s` says why\n",
              catalog.c_str(), catalog.c_str());
      library.deinit();
      return kExitFailure;
    }
    // Empties the journal of what init and the load recorded, so the first string starts with none
    // of it.
    journal.take();

    for (const std::string &text : strings) printAnswers(library, journal, text, verbose);
    library.deinit();
    takeLog();
  } catch (const std::exception &e) {
    fprintf(stderr, "zan-gt query: %s\n", e.what());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace zangt::tool
