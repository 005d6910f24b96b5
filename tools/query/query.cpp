// zan-gt query: for each flattened string, what the library answers from a catalog.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "catalog/catalog_schema.h"
#include "cli/command_line.h"
#include "cli/output.h"
#include "common/device_path.h"
#include "probe/device_session.h"
#include "probe/library_lists.h"
#include "probe/library_verdict.h"
#include "query/query.h"
#include "query/query_answers.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt query [--catalog FILE] [--network FIRST,SECOND] [-v] STRING...\n"
    "\n"
    "Loads the catalog into libzan-gt (a copy under a temporary device root) and, for each\n"
    "flattened string (package/activity/version), asks the library whether each of the five\n"
    "lists holds it, the three animation scales, and the value of the network request it\n"
    "would send (through the stub performance-lock library).\n"
    "\n"
    "Each \"not listed\" says why, from the nearest entry of that list by package. A scale\n"
    "shows exactly what the library wrote into the host's float (nan, inf and -0 as such), or\n"
    "\"not written\" when it left the float untouched; a -1 says whether the catalog gives it\n"
    "or no record has that scale (the host cannot tell the two apart). A catalog the library\n"
    "rejects is said on the first line, and the answers are the device's with that catalog:\n"
    "nothing listed, every scale the host's own.\n"
    "\n"
    "  --catalog FILE           the catalog; default $ZAN_GT_ROOT/system/etc/whitelistedapps.xml\n"
    "  --network FIRST,SECOND   the network check's two integers (default 0,0; any other\n"
    "                           value makes the request value 1 without a lookup)\n"
    "  -v, --verbose            show the library's own log lines for each answer\n"
    "\n"
    "Options may follow the strings; `--` ends the options.\n"
    "\n"
    "exit status: 0 answered; 2 answered, but the library rejects the catalog; or the catalog\n"
    "cannot be read, or the library cannot be loaded; 64 usage (unknown option, missing value\n"
    "or string)\n";

// "FIRST,SECOND": two signed 32-bit decimal integers.
bool parseNetworkIntegers(const char *text, int (&integers)[2]) {
  const char *at = text;
  for (int k = 0; k < 2; ++k) {
    char *end = nullptr;
    errno = 0;
    long long value = strtoll(at, &end, 10);
    if (end == at || errno || value < INT32_MIN || value > INT32_MAX) return false;
    if (*end != (k == 0 ? ',' : '\0')) return false;
    integers[k] = static_cast<int>(value);
    at = end + 1;
  }
  return true;
}

// The command line: the options, and the strings as operands.
struct QueryRequest {
  bool verbose = false;
  std::string catalog;
  int network[2] = {0, 0};
};

enum { kCatalog = 256, kNetwork };
const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                           {"verbose", no_argument, nullptr, 'v'},
                           {"catalog", required_argument, nullptr, kCatalog},
                           {"network", required_argument, nullptr, kNetwork},
                           {nullptr, 0, nullptr, 0}};

bool takeOption(QueryRequest &request, int value, const char *argument) {
  request.verbose |= value == 'v';
  if (value == kCatalog) request.catalog = argument;
  if (value == kNetwork && !parseNetworkIntegers(argument, request.network)) {
    fprintf(stderr, "zan-gt query: --network: expected FIRST,SECOND (two integers), not '%s'\n",
            printable(argument).c_str());
    return false;
  }
  return true;
}

// The device still answers, from what the library holds after a refusal: say so first.
void sayRejected(const std::string &catalog, const LibraryCatalog &lists) {
  fprintf(stderr, "%s: error: rejected by the library; `zan-gt check %s` says why\n",
          printable(catalog).c_str(), printable(catalog).c_str());
  long line = lists.refusal.place.line;
  std::string where = printable(catalog) + (line > 0 ? ":" + std::to_string(line) : "");
  printf("%s\n", paint(Colour::Red, where + ": " + printable(lists.refusal.message) +
                                        "; a device with this file answers as below")
                     .c_str());
}

int answer(const QueryRequest &request, const std::vector<std::string> &strings) {
  std::string catalog = request.catalog;
  if (catalog.empty()) catalog = std::string(deviceRoot()) + schema::kCatalogPath;
  std::string content = readNamedFile(catalog);
  Library library;
  openLibraryForCommand(library);
  bool accepted = false;
  withLoadedCatalog(library, content, {.listDumps = true, .bindStub = true},
                    [&](const Verdict &verdict, DeviceSession &device) {
                      // The lists as the library holds them, exact, for the reasons of each "not
                      // listed" and the source of each -1.
                      LibraryCatalog lists = readLibraryCatalog(verdict, content);
                      accepted = lists.accepted;
                      if (!accepted) sayRejected(catalog, lists);
                      device.takePerfCalls();
                      for (const std::string &text : strings) {
                        printAnswers(device, lists, {text, request.network[0], request.network[1]},
                                     request.verbose);
                      }
                    });
  return accepted ? kExitOk : kExitRejected;
}

}  // namespace

int query(int argc, char **argv) {
  QueryRequest request;
  CommandLine line{
      "zan-gt query",
      kHelp,
      "hv",
      kOptions,
      [&](int value, const char *argument) { return takeOption(request, value, argument); },
      {.least = 1, .missing = "no flattened string given"}};
  return runCommand(argc, argv, line, [&](const std::vector<std::string> &strings) {
    return answer(request, strings);
  });
}

}  // namespace zangt::tool
