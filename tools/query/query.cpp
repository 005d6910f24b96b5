// zan-gt query: for each flattened string, what the library answers from a catalog.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bugreport/device_report.h"
#include "catalog/catalog_schema.h"
#include "cli/command_line.h"
#include "cli/output.h"
#include "common/device_path.h"
#include "common/flattened.h"
#include "probe/device_properties.h"
#include "probe/device_session.h"
#include "probe/device_use.h"
#include "probe/library_lists.h"
#include "probe/library_verdict.h"
#include "query/query.h"
#include "query/query_answers.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt query [--catalog FILE] [--network FIRST,SECOND] [--device REPORT]\n"
    "                    [--set NAME=VALUE]... [-v] STRING...\n"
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
    "  --device REPORT          answer as the device of a bug report (its text or zip): under\n"
    "                           its properties, with its installed version code filled in\n"
    "                           where a string gives package/activity only; a list its\n"
    "                           properties leave deciding nothing is said under its answer\n"
    "  --set NAME=VALUE         a property the library reads, over the report's\n"
    "  -v, --verbose            show the library's own log lines for each answer\n"
    "\n"
    "Options may follow the strings; `--` ends the options.\n"
    "\n"
    "exit status: 0 answered; 2 answered, but the library rejects the catalog; or the catalog\n"
    "cannot be read, the library cannot be loaded, or REPORT is no bug report (no sections,\n"
    "a zip without a main entry, a package dump cut short); 64 usage (unknown option, missing "
    "value\n"
    "or string)\n";

// "FIRST,SECOND": two signed 32-bit decimal integers.
bool parseNetworkIntegers(const char *text, int (&integers)[2]) {
  // strtoll skips leading blanks and takes a sign, so "1, -2" passes as well as "1,-2".
  const char *at = text;
  for (int k = 0; k < 2; ++k) {
    char *end = nullptr;
    // Overflow of long long shows only in errno, which strtoll does not reset on success, so a
    // stale value would refuse a good number.
    errno = 0;
    long long value = strtoll(at, &end, 10);
    if (end == at || errno || value < INT32_MIN || value > INT32_MAX) return false;
    // The first number must stop at the comma and the second at the terminator: "7" fails on the
    // first pass, "7,8,9" on the second.
    if (*end != (k == 0 ? ',' : '\0')) return false;
    // "5,x" stores 5 before it fails, so the array must not be used after a false return.
    integers[k] = static_cast<int>(value);
    // After the second number this points just past the terminator, and the loop ends before it is
    // read.
    at = end + 1;
  }
  return true;
}

// The command line: the options, and the strings as operands.
struct QueryRequest {
  bool verbose = false;
  // Empty until --catalog is given; answer() then builds the default path under the device root.
  std::string catalog;
  // Both zero by default, which is the pair for which the request value is looked up in the
  // catalog.
  int network[2] = {0, 0};
  std::string device;
  // Laid over the report's properties, so answer() checks that a report was named too before it
  // uses them.
  std::map<std::string, std::string> set;
};

// Long-only options are numbered from 256, above any character value, so none can collide with 'h'
// or 'v'.
enum { kCatalog = 256, kNetwork, kDevice, kSet };
// The short forms are listed again in the "hv" string in query(), and the all-zero row ends the
// table for getopt_long.
const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                           {"verbose", no_argument, nullptr, 'v'},
                           {"catalog", required_argument, nullptr, kCatalog},
                           {"network", required_argument, nullptr, kNetwork},
                           {"device", required_argument, nullptr, kDevice},
                           {"set", required_argument, nullptr, kSet},
                           {nullptr, 0, nullptr, 0}};

// Called with one option at a time. The argument is read only for options that take one, since
// getopt_long leaves it null for the flags. A repeated --catalog, --device or --network replaces
// the earlier value, and false means the value was refused and a message printed.
bool takeOption(QueryRequest &request, int value, const char *argument) {
  request.verbose |= value == 'v';
  if (value == kCatalog) request.catalog = argument;
  if (value == kDevice) request.device = argument;
  if (value == kSet) return takeSetOption("zan-gt query", argument, request.set);
  if (value == kNetwork && !parseNetworkIntegers(argument, request.network)) {
    fprintf(stderr, "zan-gt query: --network: expected FIRST,SECOND (two integers), not '%s'\n",
            printable(argument).c_str());
    return false;
  }
  return true;
}

// The device still answers, from what the library holds after a refusal: say so first.
void sayRejected(const std::string &catalog, const LibraryCatalog &lists) {
  // The refusal is said on both streams: the error on stderr, and the cause on stdout above the
  // answers, so redirected output still shows which kind of catalog they come from.
  fprintf(stderr, "%s: error: rejected by the library; `zan-gt check %s` says why\n",
          printable(catalog).c_str(), printable(catalog).c_str());
  // A line of 0 means the cause has no known place, and the path then stands without a number.
  long line = lists.refusal.place.line;
  std::string where = printable(catalog) + (line > 0 ? ":" + std::to_string(line) : "");
  printf("%s\n", paint(Colour::Red, where + ": " + printable(lists.refusal.message) +
                                        "; a device with this file answers as below")
                     .c_str());
}

// The device a report names, for --device: its properties for the session, what each list
// decides under them, and the strings with its installed version codes filled in.
struct AsDevice {
  // Held for the whole run, because each string is looked up in its facts.
  DeviceReport report;
  ReportSettings settings;
  // Filled only when the settings are known; until then it says nothing about the lists.
  DeviceUse use;
};

// "package/activity" with the version code the device has installed, as the system process
// would send it; the string as given otherwise, and why on a line of its own.
std::string withInstalledVersion(const std::string &text, const DeviceFacts &facts) {
  FlattenedCopy copy;
  FlattenedTokens split = splitFlattened(text.c_str(), copy);
  // Only two fields can be completed: a bare package lacks the activity, and three fields already
  // carry a version.
  if (tokenCount(split) != 2) return text;
  std::string package = split.package;
  auto users = facts.installedFor.find(package);
  auto version = facts.versionCodes.find(package);
  // Both lookups must succeed, since the version's iterator is read below.
  if (users == facts.installedFor.end() || version == facts.versionCodes.end()) {
    printf("%s\n",
           printable(quoted(package) + " is not installed on the device: asked as given").c_str());
    return text;
  }
  // Put together from the split fields rather than the text: "com.a/.Main" on a device holding
  // version 42 is asked as "com.a/.Main/42".
  std::string filled =
      split.package + std::string("/") + split.activity + "/" + version->second.value;
  printf("%s\n", printable(quoted(text) + ": the device has " + quoted(package) + " at " +
                           version->second.value + " (report line " +
                           std::to_string(version->second.line) + ")")
                     .c_str());
  return filled;
}

// Settles the options, the catalog's text and the report before opening the library, then asks
// every string within one loaded session, so all of them are answered from the same catalog.
int answer(const QueryRequest &request, const std::vector<std::string> &strings) {
  std::string catalog = request.catalog;
  if (catalog.empty()) catalog = std::string(deviceRoot()) + schema::kCatalogPath;
  if (!setHasDevice("zan-gt query", !request.set.empty(), !request.device.empty()))
    return kExitUsage;
  std::string content = readNamedFile(catalog);
  // Stays empty without --device, and the tests on it below choose between plain answers and a
  // device's.
  std::optional<AsDevice> device;
  if (!request.device.empty()) {
    device.emplace();
    // The reader takes a list of names; it is given one here, so the first element is the report.
    device->report = std::move(readDeviceReports({request.device}, "zan-gt query")[0]);
    device->settings = reportSettings(
        device->report, request.set,
        std::vector<std::string>(std::begin(kDecidingProperties), std::end(kDecidingProperties)));
  }
  Library library;
  openLibraryForCommand(library);
  SessionAsk ask{.listDumps = true, .bindStub = true};
  if (device && device->settings.known) {
    printf("device %s: %s\n", printable(device->report.name).c_str(),
           printable(settingsText(device->settings)).c_str());
    // A load of its own, ahead of the session below: what each list decides under the device's
    // properties is worked out from these lists once, not again for each string.
    LibraryCatalog held = loadThroughLibrary(library, content);
    device->use = DeviceUseAsker(library, content, held).use(device->settings.values);
    // The session gets a pointer into `device`, which must therefore stay in place until
    // withLoadedCatalog returns.
    ask.device = &device->settings.values;
  } else if (device) {
    printf("device %s: %s\n", printable(device->report.name).c_str(),
           "no system properties: answered as on a device where every list decides "
           "(--set NAME=VALUE gives them)");
  }
  // Set inside the callback and read after it for the exit status; it starts false so that only an
  // accepted catalog can give success.
  bool accepted = false;
  withLoadedCatalog(library, content, ask, [&](const Verdict &verdict, DeviceSession &session) {
    // The lists as the library holds them, exact, for the reasons of each "not
    // listed" and the source of each -1.
    LibraryCatalog lists = readLibraryCatalog(verdict, content);
    accepted = lists.accepted;
    if (!accepted) sayRejected(catalog, lists);
    // Discards the calls recorded so far, so that the first string's request value is read from
    // its own calls alone.
    session.takePerfCalls();
    for (const std::string &text : strings) {
      // printAnswers gets the completed string, so its heading and reasons show what was really
      // asked.
      std::string asked = device ? withInstalledVersion(text, device->report.facts) : text;
      // The device's use goes along only when its properties are known; null leaves out the lines
      // about lists that decide nothing.
      printAnswers(session, lists, {asked, request.network[0], request.network[1]}, request.verbose,
                   device && device->settings.known ? &device->use : nullptr);
    }
  });
  // A refused catalog still had every string answered above; only the status tells the two
  // outcomes apart.
  return accepted ? kExitOk : kExitRejected;
}

}  // namespace

// The option callback fills `request` by reference, and the operand callback reads it, so the
// options must all be taken before answer() runs. At least one string is required.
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
