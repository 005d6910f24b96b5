// zan-gt diff: what a catalog change does for the system process, app by app, from the library's
// lists.
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "bugreport/device_report.h"
#include "cli/command_line.h"
#include "cli/options.h"
#include "cli/output.h"
#include "diff/catalog_diff.h"
#include "diff/device_diff.h"
#include "diff/diff.h"
#include "diff/diff_output.h"
#include "probe/device_properties.h"
#include "probe/library_lists.h"
#include "probe/loaded_library.h"

namespace zangt::tool {
namespace {

// The exit statuses promised here are picked at the end of diffFiles, so the two have to change
// together.
constexpr const char kHelp[] =
    "usage: zan-gt diff [--format text|json] [--all] [--device REPORT]... [--set NAME=VALUE]...\n"
    "                   OLD.xml NEW.xml\n"
    "\n"
    "Has libzan-gt load both catalogs (each under its own temporary device root) and says what\n"
    "the change does for the host: per list and app, the strings the app was listed for and is\n"
    "now (an app loses a list only when none of its strings is listed any more), with the lines\n"
    "of the entries that decide it; per activity the scale values that change and the record\n"
    "that now wins; then a summary.\n"
    "\n"
    "  --format json   the same findings as one JSON document (a scale the host gets as NaN or\n"
    "                  infinity is the string \"nan\", \"inf\" or \"-inf\"; null is no value)\n"
    "  --all           also the entry edits that change nothing the host sees\n"
    "  --device REPORT only the apps the devices of these bug reports have installed, each with\n"
    "                  the devices whose answer changes: the library asked under each one's\n"
    "                  properties, for its installed version code\n"
    "  --set NAME=VALUE a property the library reads, over every report's\n"
    "\n"
    "exit status: 0 the host sees no difference (with --device: on none of the devices), 1 it\n"
    "does, 2 the library rejects either catalog (the changes are still shown: a rejected file\n"
    "counts as empty), a file cannot be read, the library cannot be loaded, or a REPORT is no\n"
    "bug report (no sections, a zip without a main entry, a package dump cut short), 64 a\n"
    "command line diff cannot run\n";

// What the command line asks for: takeOption fills it one option at a time and diffFiles reads it.
struct DiffRequest {
  bool json = false, all = false;
  std::vector<std::string> devices;
  std::map<std::string, std::string> set;
};

// Values from 256 up lie above any character, so an option without a short form cannot collide
// with a letter such as 'h'.
enum { kFormat = 256, kAll, kDevice, kSet };
// The row of nulls ends the table, as getopt_long requires.
const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},       {"format", required_argument, nullptr, kFormat},
    {"all", no_argument, nullptr, kAll},       {"device", required_argument, nullptr, kDevice},
    {"set", required_argument, nullptr, kSet}, {nullptr, 0, nullptr, 0}};

// Takes one option into the request; false means that its value cannot be used.
bool takeOption(DiffRequest &request, int value, const char *argument) {
  // Or-ed in, because a plain assignment would let the next option switch --all off again.
  request.all |= value == kAll;
  if (value == kDevice) request.devices.push_back(argument);
  if (value == kSet) return takeSetOption("zan-gt diff", argument, request.set);
  // From here on the option is --format; the others have been dealt with.
  if (value != kFormat) return true;
  std::optional<int> format = choice(argument, {"text", "json"});
  if (!format) {
    fprintf(stderr, "zan-gt diff: unknown format '%s'\n", printable(argument).c_str());
    return false;
  }
  // choice gives the position in its list, so text is 0 and json is 1. If --format is repeated,
  // the last one wins.
  request.json = *format == 1;
  return true;
}

// Reads the inputs, has the library load both catalogs, compares them, narrows the result to the
// devices if there are reports, prints it and then derives the exit status. Index 0 is the old
// file and 1 the new in content, catalogs and names alike, so swapping one of them would turn
// gains into losses.
int diffFiles(const DiffRequest &request, const std::vector<std::string> &files) {
  // An empty file is read (the library refuses it); a folder or a missing file is not.
  if (!setHasDevice("zan-gt diff", !request.set.empty(), !request.devices.empty()))
    return kExitUsage;
  std::string content[2] = {readNamedFile(files[0]), readNamedFile(files[1])};
  std::vector<DeviceReport> reports = readDeviceReports(request.devices, "zan-gt diff");
  Library library;
  openLibraryForCommand(library);
  LibraryCatalog catalogs[2];
  for (int k = 0; k < 2; ++k) catalogs[k] = loadThroughLibrary(library, content[k]);
  CatalogDiff result = diffCatalogs(catalogs[0], catalogs[1]);
  const std::string names[2] = {printable(files[0]), printable(files[1])};
  // Declared outside the block below because report takes pointers to its devices and notes, which
  // must last until the printing is done.
  DeviceDiff onDevices;
  bool deviceSeesChange = false;
  if (!reports.empty()) {
    onDevices = diffOnDevices(library, content, catalogs, result, reports, request.set);
    // An app with an empty list is installed somewhere but changes on no device, so it is still
    // printed without counting as a change.
    for (const std::vector<std::string> &devices : onDevices.devices)
      deviceSeesChange = deviceSeesChange || !devices.empty();
  }
  // With reports the narrowed diff replaces the full one, so apps that no device has do not reach
  // the output.
  DiffReport report = reports.empty()
                          ? DiffReport{result, catalogs, names, request.all}
                          : DiffReport{onDevices.diff, catalogs,           names,
                                       request.all,    &onDevices.devices, &onDevices.notes};
  (request.json ? printDiffJson : printDiffText)(report, stdout);
  // Comes after the printing, so the changes are shown anyway, and before the test for changes, so
  // a rejection outranks them.
  if (!catalogs[0].accepted || !catalogs[1].accepted) return kExitRejected;
  // With reports, an app change counts only through a device whose answer differs. Scales and
  // acceptance count as they do without reports, since diffOnDevices leaves both as given.
  bool seen = reports.empty() ? callerSeesChange(result)
                              : deviceSeesChange || !onDevices.diff.scales.empty() ||
                                    onDevices.diff.acceptanceChanged;
  return seen ? kExitFindingsOrChange : kExitOk;
}

}  // namespace

// The request lives here because both lambdas hold it by reference: options are stored through the
// first and read through the second.
int diff(int argc, char **argv) {
  DiffRequest request;
  CommandLine line{
      "zan-gt diff",
      kHelp,
      "h",
      kOptions,
      [&](int value, const char *argument) { return takeOption(request, value, argument); },
      {.least = 2, .most = 2, .missing = "give the old and the new catalog"}};
  // diffFiles indexes files[0] and files[1] without a check and relies on the limits above, which
  // ask for exactly two.
  return runCommand(argc, argv, line, [&](const std::vector<std::string> &files) {
    return diffFiles(request, files);
  });
}

}  // namespace zangt::tool
