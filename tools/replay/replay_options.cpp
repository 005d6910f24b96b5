/*
 * Turns the command line into a ReplayRequest and refuses options that do not go together. The
 * option table gives getopt_long a number for each option; takeOption receives that number with
 * its argument, tries the options of a device's session first and the general ones after. It
 * judges one option at a time, while usable judges the whole request, so usable has to run after
 * the last option, with the operands known. Both print their own error to stderr and return false,
 * which leaves the caller nothing to explain.
 */
#include "replay/replay_options.h"

#include <stdio.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "cli/options.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "common/properties.h"
#include "probe/device_properties.h"

namespace zangt::tool {

// usable prints this whole text after its error. An option is described here, numbered in the
// enum, listed in kReplayOptions and handled in takeOption, so the four have to change together.
const char kReplayHelp[] =
    "usage: zan-gt replay [--root DIR] [--format text|json] [--only KIND,...] [-v]\n"
    "                     [--trace FILE] SCRIPT\n"
    "       zan-gt replay --events FILE [--catalog FILE] [--compare NEW] [--print-script]\n"
    "                     [--version-code PKG=N]... [--default-version-code N]\n"
    "                     [--process-package process|component]\n"
    "                     [--set NAME=VALUE]... [--root DIR] [--format ...] [--only ...] [-v]\n"
    "                     [--trace FILE]\n"
    "\n"
    "Plays the host: loads libzan-gt with dlopen, runs SCRIPT's host events against a device\n"
    "root and prints a timeline: each event, the library's log lines, and its effects (the\n"
    "flags word, every call into the performance-lock library, every message that reached the\n"
    "game daemon, every sched_group_id write, the scale written or left, the network request).\n"
    "\n"
    "  --root DIR       start from a copy of DIR, a folder shaped like a device\n"
    "                   (system/etc/whitelistedapps.xml, proc/...); DIR itself is never written.\n"
    "                   Folders and regular files are copied; links that leave the copy, FIFOs,\n"
    "                   sockets and devices are refused (a top-level proc may link to /proc).\n"
    "                   Default: an empty temporary device root.\n"
    "  --format FORMAT  text (the default) or json: one JSON object per timeline line, with\n"
    "                   kind, line (the script's), fields and text\n"
    "  --only KIND,...  only these lines under each event: perf, gamed, proc, flags, scale,\n"
    "                   net, log, tool\n"
    "  -v, --verbose    every log line of the catalog's load; by default a run of the loader's\n"
    "                   per-entry lines reads as one line with their count, first and last\n"
    "  --trace FILE     also write the session to FILE in the Trace Event Format (open it in a\n"
    "                   trace viewer): a slice per script line, a track per thing the library\n"
    "                   touches, the profile's span from apply to removal. A regular FILE is\n"
    "                   replaced once the trace is whole; a device or FIFO is written in\n"
    "                   place, a symbolic link through; - writes the trace alone to standard\n"
    "                   output\n"
    "\n"
    "  --events FILE    play a device's session instead of a script: FILE is a `logcat -b\n"
    "                   events` capture, a bug report's text or a bug report zip. Its calls are\n"
    "                   played in the log's order, each line naming the log line and time\n"
    "  --catalog FILE   the device's catalog is FILE (over the --root copy's)\n"
    "  --compare NEW    play the session against the catalog and against NEW; print only the\n"
    "                   calls whose effects differ (exit 1 when some do)\n"
    "  --print-script   print the session as a replay script instead of playing it\n"
    "  --version-code PKG=N       PKG's version code, over the bug report's package dump\n"
    "  --default-version-code N   for a package neither gives (default 0); each such call\n"
    "                   is marked\n"
    "  --process-package process|component  what a process start gives the library: the\n"
    "                   process name up to ':' as the host passes it (the default), or the\n"
    "                   package of the component it was started for; the timeline shows both\n"
    "  --set NAME=VALUE one of the properties the library reads, over the log's (an empty\n"
    "                   VALUE unsets it)\n"
    "\n"
    "Script lines (see docs/replay.md):\n"
    "  set KEY VALUE | unset KEY                    system properties\n"
    "  init | deinit | dump                         library start-up, tear-down, list dump\n"
    "  start STRING [FLAGS] | resume STRING | pause STRING | stop STRING\n"
    "  process-start STRING pid PID | threads N | task PID\n"
    "  scale STRING window|transition|animator|TYPE\n"
    "  network STRING [FIRST SECOND]\n"
    "  daemon up | daemon down                      one game daemon at a time\n"
    "  # comment\n"
    "STRING (null) passes a null pointer. Debug logging is on unless the script turns it off.\n"
    "\n"
    "At each init a tool line says how the library sees the catalog. Options may follow the\n"
    "script; `--` ends the options.\n"
    "\n"
    "exit status: 0 played (an empty script plays nothing); 1 --compare found a call whose\n"
    "effects differ; 2 a script error, a script, events file or --root that cannot be read or\n"
    "copied, an events file with none of the tags, a trace file that cannot be written, or a\n"
    "library that cannot be loaded; 64 usage (unknown option, missing value or script)\n";

namespace {

// Starts at 256, above any character value, so that these numbers cannot collide with 'h' and 'v',
// which share the same `val` field.
enum {
  kRoot = 256,
  kFormat,
  kOnly,
  kTrace,
  kEvents,
  kCatalog,
  kCompare,
  kPrintScript,
  kVersionCode,
  kDefaultVersion,
  kSet,
  kProcessPackage
};

}  // namespace

// The all-zero last row ends the table for getopt_long. --verbose carries the letter 'v', so
// takeOption needs one case for the long and the short form; it has no case for 'h'.
const option kReplayOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"root", required_argument, nullptr, kRoot},
    {"format", required_argument, nullptr, kFormat},
    {"only", required_argument, nullptr, kOnly},
    {"verbose", no_argument, nullptr, 'v'},
    {"trace", required_argument, nullptr, kTrace},
    {"events", required_argument, nullptr, kEvents},
    {"catalog", required_argument, nullptr, kCatalog},
    {"compare", required_argument, nullptr, kCompare},
    {"print-script", no_argument, nullptr, kPrintScript},
    {"version-code", required_argument, nullptr, kVersionCode},
    {"default-version-code", required_argument, nullptr, kDefaultVersion},
    {"set", required_argument, nullptr, kSet},
    {"process-package", required_argument, nullptr, kProcessPackage},
    {nullptr, 0, nullptr, 0}};

namespace {

// Limits the length and not the value: ten digits are enough for 2147483647, and 9999999999 passes
// as well. A sign, a space or an empty text fails.
bool allDigits(const std::string &text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// PKG=N into `values`; the message when it is not.
std::string takeVersionCode(const char *argument, std::map<std::string, std::string> &values) {
  // Splits at the first '=': `a.b=12` stores 12 under a.b, while `a.b=1=2` gives the value 1=2,
  // which is refused as not a number.
  std::string text = argument;
  size_t equals = text.find('=');
  // Without '=' `equals` is npos and npos + 1 wraps to 0, so both parts become the whole text; the
  // next check turns that away before either is stored.
  std::string name = text.substr(0, equals), value = text.substr(equals + 1);
  if (equals == std::string::npos || name.empty()) return "'" + printable(text) + "' is not PKG=N";
  if (!allDigits(value)) return "version code '" + printable(value) + "' is not a number";
  // A repeated PKG overwrites, so the last one given counts.
  values[name] = value;
  return "";
}

// The options of a device's session; false when `value` is none of them.
bool takeEventOption(ReplayRequest &request, int value, const char *argument, std::string &error) {
  // The return value says only whether the option belongs here. Whether its argument was good is
  // in `error`, which then stays empty, so a bad argument still returns true and takeOption has to
  // look at both.
  switch (value) {
    case kEvents:
      request.events.path = argument;
      return true;
    case kCatalog:
      request.catalogPath = argument;
      return true;
    case kCompare:
      request.comparePath = argument;
      return true;
    // Declared no_argument in the table, so there is no argument to read in this case.
    case kPrintScript:
      request.printScript = true;
      return true;
    case kVersionCode:
      error = takeVersionCode(argument, request.events.log.versionCodes);
      return true;
    case kSet:
      error = takePropertySetting(argument, request.events.set);
      return true;
    case kDefaultVersion:
      // Stored before it is checked: a bad value stays in the request, and it is takeOption's
      // false that tells the caller not to go on with it.
      request.events.log.defaultVersionCode = argument;
      if (!allDigits(argument)) error = "'" + printable(argument) + "' is not a number";
      return true;
    case kProcessPackage:
      // choice answers with the word's position in the list, 0 for process and 1 for component, so
      // the order of the words decides the mapping below.
      if (std::optional<int> from = choice(argument, {"process", "component"})) {
        request.events.log.processPackage =
            *from ? ProcessPackage::Component : ProcessPackage::ProcessName;
      } else {
        error = "unknown '" + printable(argument) + "' (process or component)";
      }
      return true;
  }
  return false;
}

// Turns the number from getopt_long back into the long name for a message: kOnly gives `only`, 'v'
// gives `verbose`. The check of known.name keeps the closing null row from being returned as a
// name.
const char *optionName(int value) {
  for (const option &known : kReplayOptions) {
    if (known.val == value && known.name) return known.name;
  }
  return "?";
}

}  // namespace

bool takeOption(ReplayRequest &request, int value, const char *argument) {
  std::string error;
  // A session option ends inside this block, good or bad; only a number takeEventOption does not
  // know reaches the switch below.
  if (takeEventOption(request, value, argument, error)) {
    if (error.empty()) return true;
    fprintf(stderr, "zan-gt replay: --%s: %s\n", optionName(value), error.c_str());
    return false;
  }
  switch (value) {
    case kRoot:
      request.rootDir = argument;
      return true;
    case kTrace:
      request.tracePath = argument;
      return true;
    case 'v':
      request.timeline.verbose = true;
      return true;
    case kFormat:
      // Position 0 is text and 1 is json. A word outside the list leaves the optional empty, and
      // the case breaks to the message shared at the end.
      if (std::optional<int> format = choice(argument, {"text", "json"})) {
        request.timeline.format = *format ? TimelineFormat::Json : TimelineFormat::Text;
        return true;
      }
      error = "unknown format '" + printable(argument) + "' (text or json)";
      break;
    case kOnly:
      // parseKinds gets `error` to fill, so a failure here only breaks to the shared message. A
      // second --only replaces the first one's kinds instead of adding to them.
      if (std::optional<std::set<TimelineKind>> kinds = parseKinds(argument, error)) {
        request.timeline.only = *kinds;
        return true;
      }
      break;
  }
  fprintf(stderr, "zan-gt replay: --%s: %s\n", optionName(value), error.c_str());
  return false;
}

bool usable(const ReplayRequest &request, const std::vector<std::string> &operands) {
  // Each check below overwrites `wrong`, so the last one that applies is reported: --catalog with
  // neither a script nor --events gives the message about --events, not "no script given".
  const char *wrong = nullptr;
  bool events = !request.events.path.empty();
  if (events && !operands.empty()) wrong = "--events plays no script: give one or the other";
  if (!events && operands.empty()) wrong = "no script given";
  // Looks at the values left in the request, not at which options were typed, so an option added
  // to this test needs a default that can be told from a given value.
  if (!events &&
      (!request.catalogPath.empty() || !request.comparePath.empty() || request.printScript ||
       !request.events.set.empty() || !request.events.log.versionCodes.empty() ||
       request.events.log.processPackage != ProcessPackage::ProcessName)) {
    wrong =
        "--catalog, --compare, --print-script, --set, --version-code and --process-package need "
        "--events";
  }
  // Tested last, so this conflict is the one reported even when --events is absent too.
  if (!request.comparePath.empty() && (request.printScript || !request.tracePath.empty())) {
    wrong = "--compare prints the differences: no --print-script or --trace with it";
  }
  if (!wrong) return true;
  // Message and help both go to stderr, which keeps them out of a timeline, script or trace sent
  // to standard output.
  fprintf(stderr, "zan-gt replay: %s\n%s", wrong, kReplayHelp);
  return false;
}

}  // namespace zangt::tool
