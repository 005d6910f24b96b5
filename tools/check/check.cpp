// zan-gt check: whether the library accepts a catalog (asked of the library), and a lint of
// everything in it that will silently not do what its author meant (the tool's own reading).
#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/check_output.h"
#include "check/checked_file.h"
#include "check/fixes.h"
#include "cli/command_line.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/output.h"
#include "probe/device_properties.h"
#include "probe/loaded_library.h"

namespace zangt::tool {
namespace {

// The statuses listed at the end are a contract with scripts: checkFiles returns the highest
// status over the files, so a more serious outcome must keep a larger number, and 64 is left for
// command lines that stop before a catalog is read.
constexpr const char kHelp[] =
    "usage: zan-gt check [--strict] [--dump] [--format text|json|sarif] [--fix]\n"
    "                    [--device REPORT]... [--set NAME=VALUE]... FILE...\n"
    "\n"
    "Says whether libzan-gt accepts each catalog (the library itself loads it under a temporary\n"
    "device root), then lists, one line each as FILE:LINE[:COLUMN]: error|warning|note:, what\n"
    "in it the library will silently skip, ignore or never match. Ends with a count line.\n"
    "A finding with one safe repair says it on a line of its own, \"    fix: ...\".\n"
    "FILE - reads the catalog from standard input, named <stdin> in the findings.\n"
    "\n"
    "  --strict         exit 1 when any warning was given, too\n"
    "  --dump           also show the library's own log of the load and its dump of the lists\n"
    "  --format json    every finding of every file as one JSON document\n"
    "  --format sarif   a SARIF 2.1.0 log (one run, a rule per finding kind), for code review\n"
    "  --fix            apply every finding's fix to the file in place (no other byte changes),\n"
    "                   say what changed, then check the fixed file: its status is the exit's\n"
    "  --device REPORT  also judge the catalog against the device of a bug report (its text or\n"
    "                   zip; repeat for a fleet): an entry for an app none has installed, a\n"
    "                   VersionCode no installed version matches, a list the device's\n"
    "                   properties leave deciding nothing (the library asked under them)\n"
    "  --set NAME=VALUE a property the library reads, over every report's (empty VALUE: unset)\n"
    "\n"
    "exit status (the highest over the files):\n"
    "  0   the library loads every entry the file holds (warnings allowed)\n"
    "  1   an error (an entry the library does not load), or with --strict any warning\n"
    "  2   the library rejects the file, it cannot be read, or the library cannot be loaded;\n"
    "      a REPORT that is no bug report (no sections), a zip without a main entry, a package\n"
    "      dump cut short: nothing is judged\n"
    "  64  a command line check cannot run (unknown option, missing value or FILE)\n";

// The order is fixed by takeOption, which casts the index of the matched word in {"text", "json",
// "sarif"} to this type. A new format needs its word at the same position there.
enum class Format { Text, Json, Sarif };

// What the options add up to, filled by takeOption and then read by checkFiles and fixFile. The
// defaults are a plain text check with no device, so an option that is not given needs no handling
// of its own.
struct CheckRequest {
  bool strict = false, dump = false, fix = false;
  Format format = Format::Text;
  std::vector<std::string> devices;
  std::map<std::string, std::string> set;
};

// Numbering starts at 256 so that a long option's value cannot equal a character, such as the 'h'
// of --help or the '?' getopt returns for an error.
enum { kStrict = 256, kDump, kFormat, kFix, kDevice, kSet };
// The last row of nulls and zeros ends the table: getopt_long finds the end by it, as no length is
// passed.
const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},       {"strict", no_argument, nullptr, kStrict},
    {"dump", no_argument, nullptr, kDump},     {"format", required_argument, nullptr, kFormat},
    {"fix", no_argument, nullptr, kFix},       {"device", required_argument, nullptr, kDevice},
    {"set", required_argument, nullptr, kSet}, {nullptr, 0, nullptr, 0}};

// Runs once per option given, so the flags are set with |=. A plain assignment would clear
// --strict again as soon as --dump followed it. False means the option's value was refused.
bool takeOption(CheckRequest &request, int value, const char *argument) {
  request.strict |= value == kStrict;
  request.dump |= value == kDump;
  request.fix |= value == kFix;
  // The argument is read only for options declared required_argument. For a flag such as --strict
  // getopt gives a null pointer, which must not become a std::string.
  if (value == kDevice) request.devices.push_back(argument);
  if (value == kSet) return takeSetOption("zan-gt check", argument, request.set);
  if (value != kFormat) return true;
  // The index found becomes the enum value: "sarif" is at 2, which is Format::Sarif. When --format
  // is repeated, the last one wins.
  if (std::optional<int> i = choice(argument, {"text", "json", "sarif"})) {
    request.format = static_cast<Format>(*i);
    return true;
  }
  fprintf(stderr, "zan-gt check: unknown format '%s'\n", printable(argument).c_str());
  return false;
}

// Applies the fixes of one checked file, says each, and checks the fixed bytes again.
int fixFile(Library &library, const CheckRequest &request, const CheckedFile &checked) {
  const std::string file = printable(checked.name);
  // An unreadable file has no bytes to repair. printText says the reason on stderr, and the status
  // set by checkCatalog is passed on.
  if (!checked.readable) {
    printText(checked, false);
    return checked.status;
  }
  // The bytes checked, not a second read: the fixes' offsets are into them.
  std::vector<const Finding *> applied;
  // The pointers put in `applied` are used below to name the repairs, so `checked` and its
  // findings must stay unchanged until they have been printed.
  std::string fixed = applyFixes(checked.content, checked.findings, applied);
  // With no edit made the file is not written at all, and the status of the first check stands,
  // which can still be an error that has no fix.
  if (applied.empty()) {
    printf("%s: nothing to fix\n", file.c_str());
    return checked.status;
  }
  std::string error;
  // Needs the held file and the content that checkCatalog keeps only when its everyFix argument is
  // true. On failure the function returns before a "fixed" line is printed, so the output does not
  // claim a repair that was not written.
  if (!replaceFile(checked.held, checked.content, fixed, error)) {
    fprintf(stderr, "%s: error: cannot write the fixes: %s\n", file.c_str(),
            printable(error).c_str());
    return kExitRejected;
  }
  for (const Finding *finding : applied)
    printf("%s:%ld: fixed: %s\n", file.c_str(), finding->place.line,
           printable(finding->fix->description).c_str());
  // The bytes written, not a second read of the file.
  CheckedFile again = checkContent(library, checked.name, std::move(fixed), request.strict, false);
  // The closing line pairs the number of repairs with the counts of the second check, for example
  // "a.xml: 2 findings fixed; now 0 errors, 1 warning, 0 notes".
  printf("%s: %s fixed; now %s\n", file.c_str(),
         counted(applied.size(), "finding", "findings").c_str(), countLine(again).c_str());
  return again.status;
}

// Runs from the cheapest refusal to the dearest work: option conflicts, then device reports, then
// the library, then the catalogs. The head of a JSON or SARIF document is printed after those
// steps, so a usage error leaves stdout without half a document.
int checkFiles(const CheckRequest &request, const std::vector<std::string> &files) {
  // Standard input has no file behind it to replace, and the repair messages are plain lines that
  // would break a JSON or SARIF document. std::count gives a number, and one "-" among the files
  // is enough to refuse the run.
  if (request.fix &&
      (request.format != Format::Text || std::count(files.begin(), files.end(), "-"))) {
    fprintf(stderr,
            "zan-gt check: --fix rewrites named files and says so as text: no - and no "
            "--format\n");
    return kExitUsage;
  }
  if (!setHasDevice("zan-gt check", !request.set.empty(), !request.devices.empty()))
    return kExitUsage;
  // Every report is read before any catalog: a bad one stops the run with nothing judged.
  DeviceLint devices{readDeviceReports(request.devices, "zan-gt check"), request.set};
  // Opened once, outside the loop, and shared by the checks of all files, including the second
  // check that fixFile makes.
  Library library;
  openLibraryForCommand(library);
  int status = kExitOk;
  // Built for text output too, where it stays idle: begin, add and end are called for the other
  // two formats.
  DocumentStream document(request.format == Format::Sarif);
  if (request.format != Format::Text) document.begin();
  for (const std::string &file : files) {
    // Passing request.fix makes the result carry the held file and its bytes, which fixFile relies
    // on. The device pointer is null when no report was given, and the device lint is then
    // skipped.
    CheckedFile one = checkCatalog(library, file, request.strict, request.dump, request.fix,
                                   request.devices.empty() ? nullptr : &devices);
    if (request.fix) {
      // In this mode the status after the repair counts, not one.status: a file whose warnings
      // were all fixed gives 0 even under --strict. The maximum keeps the worst file, so statuses
      // 0, 2 and 1 make the run exit 2.
      status = std::max(status, fixFile(library, request, one));
    } else if (request.format == Format::Text) {
      status = std::max(status, one.status);
      printText(one, request.dump);
    } else {
      status = std::max(status, one.status);
      // A file that could not be read is also said on stderr.
      if (!one.readable)
        fprintf(stderr, "%s: error: %s\n", printable(one.name).c_str(),
                printable(one.findings[0].message).c_str());
      document.add(one);
    }
    // Flushed per file, so a reader at the other end of a pipe sees results as they come, and
    // stdout stays roughly in step with the messages on stderr.
    fflush(stdout);
  }
  // Writes the closing brackets that begin left open. Without it the document would not parse.
  if (request.format != Format::Text) document.end();
  return status;
}

}  // namespace

// `request` lives on this stack frame and both lambdas hold it by reference: the first fills it
// while options are parsed, the second reads it once the file operands are known. That holds as
// long as runCommand calls them before it returns.
int check(int argc, char **argv) {
  CheckRequest request;
  CommandLine line{
      "zan-gt check",
      kHelp,
      "h",
      kOptions,
      [&](int value, const char *argument) { return takeOption(request, value, argument); },
      {.least = 1, .missing = "no catalog file given"}};
  return runCommand(argc, argv, line, [&](const std::vector<std::string> &files) {
    return checkFiles(request, files);
  });
}

}  // namespace zangt::tool
