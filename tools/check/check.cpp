// zan-gt check: whether the library accepts a catalog (asked of the library), and a lint of
// everything in it that will silently not do what its author meant (the tool's own reading).
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/check_output.h"
#include "check/check_report.h"
#include "cli/command_line.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/output.h"
#include "probe/loaded_library.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt check [--strict] [--dump] [--format text|json|sarif] FILE...\n"
    "\n"
    "Says whether libzan-gt accepts each catalog (the library itself loads it under a temporary\n"
    "device root), then lists, one line each as FILE:LINE[:COLUMN]: error|warning|note:, what\n"
    "in it the library will silently skip, ignore or never match. Ends with a count line.\n"
    "FILE - reads the catalog from standard input, named <stdin> in the findings.\n"
    "\n"
    "  --strict         exit 1 when any warning was given, too\n"
    "  --dump           also show the library's own log of the load and its dump of the lists\n"
    "  --format json    every finding of every file as one JSON document\n"
    "  --format sarif   a SARIF 2.1.0 log (one run, a rule per finding kind), for code review\n"
    "\n"
    "exit status (the highest over the files):\n"
    "  0   the library loads every entry the file holds (warnings allowed)\n"
    "  1   an error (an entry the library does not load), or with --strict any warning\n"
    "  2   the library rejects the file, it cannot be read, or the library cannot be loaded\n"
    "  64  a command line check cannot run (unknown option, missing value or FILE)\n";

enum class Format { Text, Json, Sarif };

struct CheckRequest {
  bool strict = false, dump = false;
  Format format = Format::Text;
};

enum { kStrict = 256, kDump, kFormat };
const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                           {"strict", no_argument, nullptr, kStrict},
                           {"dump", no_argument, nullptr, kDump},
                           {"format", required_argument, nullptr, kFormat},
                           {nullptr, 0, nullptr, 0}};

bool takeOption(CheckRequest &request, int value, const char *argument) {
  request.strict |= value == kStrict;
  request.dump |= value == kDump;
  if (value != kFormat) return true;
  if (std::optional<int> i = choice(argument, {"text", "json", "sarif"})) {
    request.format = static_cast<Format>(*i);
    return true;
  }
  fprintf(stderr, "zan-gt check: unknown format '%s'\n", printable(argument).c_str());
  return false;
}

// One document for every file, once all are checked; a file that could not be read is also
// said on stderr.
void printDocument(Format format, const std::vector<CheckedFile> &checked) {
  for (const CheckedFile &one : checked) {
    if (!one.readable)
      fprintf(stderr, "%s: error: %s\n", printable(one.name).c_str(),
              printable(one.findings[0].message).c_str());
  }
  Json::Value document = format == Format::Json ? checkJson(checked) : checkSarif(checked);
  printf("%s\n", jsonText(document).c_str());
}

int checkFiles(const CheckRequest &request, const std::vector<std::string> &files) {
  Library library;
  openLibraryForCommand(library);
  int status = kExitOk;
  std::vector<CheckedFile> checked;
  for (const std::string &file : files) {
    CheckedFile one = checkCatalog(library, file, request.strict, request.dump);
    status = std::max(status, one.status);
    if (request.format == Format::Text) {
      printText(one, request.dump);
      fflush(stdout);
    } else {
      checked.push_back(std::move(one));
    }
  }
  if (request.format != Format::Text) printDocument(request.format, checked);
  return status;
}

}  // namespace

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
