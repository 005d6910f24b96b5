// zan-gt replay: plays the host. Runs a script of host events against libzan-gt under a device
// root and prints a timeline of each event, the library's log lines and their effects.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "probe/device_session.h"
#include "probe/host_properties.h"
#include "probe/library_path.h"
#include "probe/tool_reexec.h"
#include "replay/bug_report.h"
#include "replay/device_copy.h"
#include "replay/replay.h"
#include "replay/replay_compare.h"
#include "replay/replay_events.h"
#include "replay/replay_player.h"
#include "replay/replay_script.h"
#include "replay/replay_timeline.h"
#include "replay/replay_trace.h"
#include "replay/trace_file.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt replay [--root DIR] [--format text|json] [--only KIND,...] [-v]\n"
    "                     [--trace FILE] SCRIPT\n"
    "       zan-gt replay --events FILE [--catalog FILE] [--compare NEW] [--print-script]\n"
    "                     [--version-code PKG=N]... [--default-version-code N]\n"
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
    "  --set NAME=VALUE one of the properties the library reads, over the log's (an empty\n"
    "                   VALUE unsets it)\n"
    "\n"
    "Script lines (see docs/replay.md):\n"
    "  set KEY VALUE | unset KEY                    system properties\n"
    "  init | deinit | dump                         library start-up, tear-down, list dump\n"
    "  start STRING [FLAGS] | resume STRING | pause STRING | stop STRING\n"
    "  process-start STRING pid PID | process-start STRING threads N\n"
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

struct ReplayRequest {
  std::string rootDir, tracePath, catalogPath, comparePath;
  bool printScript = false;
  EventsRequest events;
  TimelineOptions timeline;
};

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
  kSet
};
const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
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
                           {nullptr, 0, nullptr, 0}};

bool allDigits(const std::string &text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// NAME=VALUE into `values`; the message when it is not.
std::string takePair(const char *argument, bool property,
                     std::map<std::string, std::string> &values) {
  std::string text = argument;
  size_t equals = text.find('=');
  std::string name = text.substr(0, equals), value = text.substr(equals + 1);
  if (equals == std::string::npos || name.empty()) {
    return "'" + printable(text) + "' is not " + (property ? "NAME=VALUE" : "PKG=N");
  }
  if (property) {
    std::vector<std::string> names(std::begin(kPropertiesRead), std::end(kPropertiesRead));
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      return "'" + printable(name) + "' is not a property the library reads" +
             didYouMean(name, names);
    }
  } else if (!allDigits(value)) {
    return "version code '" + printable(value) + "' is not a number";
  }
  values[name] = value;
  return "";
}

// The options of a device's session; false when `value` is none of them.
bool takeEventOption(ReplayRequest &request, int value, const char *argument, std::string &error) {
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
    case kPrintScript:
      request.printScript = true;
      return true;
    case kVersionCode:
      error = takePair(argument, false, request.events.log.versionCodes);
      return true;
    case kSet:
      error = takePair(argument, true, request.events.set);
      return true;
    case kDefaultVersion:
      request.events.log.defaultVersionCode = argument;
      if (!allDigits(argument)) error = "'" + printable(argument) + "' is not a number";
      return true;
  }
  return false;
}

const char *optionName(int value) {
  for (const option &known : kOptions) {
    if (known.val == value && known.name) return known.name;
  }
  return "?";
}

bool takeOption(ReplayRequest &request, int value, const char *argument) {
  std::string error;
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
      if (std::optional<int> format = choice(argument, {"text", "json"})) {
        request.timeline.format = *format ? TimelineFormat::Json : TimelineFormat::Text;
        return true;
      }
      error = "unknown format '" + printable(argument) + "' (text or json)";
      break;
    case kOnly:
      if (std::optional<std::set<TimelineKind>> kinds = parseKinds(argument, error)) {
        request.timeline.only = *kinds;
        return true;
      }
      break;
  }
  fprintf(stderr, "zan-gt replay: --%s: %s\n", optionName(value), error.c_str());
  return false;
}

// The script's events; each error said as PATH:LINE, and then nothing is played.
Script readScript(const std::string &path) {
  Script script = parseScript(readNamedFile(path));
  for (const ScriptError &line : script.errors) {
    fprintf(stderr, "%s:%d: error: %s\n", printable(path).c_str(), line.line,
            printable(line.message).c_str());
  }
  if (!script.errors.empty()) throw CommandStop{kExitRejected};
  return script;
}

void checkRootFolder(const std::string &rootDir) {
  if (rootDir.empty()) return;
  struct stat info;
  bool found = stat(rootDir.c_str(), &info) == 0;
  if (found && S_ISDIR(info.st_mode)) return;
  fprintf(stderr, "zan-gt replay: --root %s: %s\n", printable(rootDir).c_str(),
          found             ? "not a folder"
          : errno == ENOENT ? "no such folder"
                            : strerror(errno));
  throw CommandStop{kExitRejected};
}

void copyRoot(const std::string &rootDir, const DeviceSession &device) {
  if (rootDir.empty()) return;
  std::vector<std::string> refused = copyDeviceRoot(rootDir, device);
  for (const std::string &reason : refused) {
    fprintf(stderr, "zan-gt replay: refused %s\n", printable(reason).c_str());
  }
  if (refused.empty()) return;
  fprintf(stderr, "zan-gt replay: --root %s cannot be copied whole; nothing was played\n",
          printable(rootDir).c_str());
  throw CommandStop{kExitRejected};
}

void traceFailed(const std::string &tracePath, const std::string &error) {
  fprintf(stderr, "zan-gt replay: --trace %s: cannot write: %s\n", printable(tracePath).c_str(),
          error.c_str());
  throw CommandStop{kExitRejected};
}

bool holdsEvents(const Script &script) {
  return std::any_of(script.events.begin(), script.events.end(), [](const ScriptEvent &event) {
    return event.kind != ScriptEventKind::Comment && event.kind != ScriptEventKind::Blank;
  });
}

// The title and the tool's own lines: in JSON as timeline lines, in text above the timeline,
// not under an event.
struct Heading {
  Timeline &timeline;
  bool json;
  bool quiet;  // standard output carries the trace alone
  void title(const std::string &text) {
    if (json) return timeline.add(TimelineKind::Tool, Colour::None, text);
    if (!quiet) printf("%s\n", paint(Colour::Bold, printable(text)).c_str());
  }
  void tool(const std::string &text) {
    if (json) return timeline.add(TimelineKind::Tool, Colour::None, text);
    if (!quiet) printf("%s\n", paint(Colour::Yellow, "tool: " + text).c_str());
  }
};

// What one play needs besides the request: the script, its title and header, the catalog.
struct Session {
  std::string title;
  std::vector<std::string> header;
  const Script *script = nullptr;
  std::map<int, LogOrigin> origins;
  std::string catalogPath;                    // over the root's, when not ""
  std::vector<TimelineLine> *kept = nullptr;  // --compare: the lines, not printed
};

std::string rootWords(const std::string &rootDir) {
  return rootDir.empty() ? "an empty device root" : "a copy of the device root " + rootDir;
}

// Plays the session in a fresh device; the trace, when asked for, is committed once it is whole.
void play(ReplayRequest &request, const Session &session, TraceFile &traceFile) {
  Library library;
  openLibraryForCommand(library);
  DeviceSession device(library);
  copyRoot(request.rootDir, device);
  if (!session.catalogPath.empty()) device.writeCatalog(readNamedFile(session.catalogPath));
  InitCatalog catalog = initCatalog(library, device);
  setProperty(kDebugLogProperty, "1");
  setProperty(kPerfLockLibraryProperty, kStubName);
  std::unique_ptr<TraceRecorder> trace;
  if (traceFile.isOpen()) {
    trace = std::make_unique<TraceRecorder>("host: " + session.title, traceFile.stream());
  }
  TimelineOptions options = request.timeline;
  options.trace = trace.get();
  options.origins = session.origins;
  options.kept = session.kept;
  options.quiet = traceFile.toStandardOutput();
  Timeline timeline(options);
  if (!session.kept) {
    Heading heading{timeline, request.timeline.format == TimelineFormat::Json, options.quiet};
    heading.title(session.title);
    for (const std::string &line : session.header) heading.tool(line);
    if (!heading.json && !heading.quiet) printf("\n");
    if (!holdsEvents(*session.script))
      heading.tool("the script holds no event: nothing was played");
  }
  if (holdsEvents(*session.script)) playScript(device, session.script->events, catalog, timeline);
  // A log, and a script without a last deinit, end with the library running: torn down out of
  // the timeline, so that the next play (--compare's) finds it as new and its lists are freed.
  device.deinit();
  fflush(stdout);
  if (!trace) return;
  trace->finish(timeline.elapsed());
  std::string error;
  if (!traceFile.commit(error)) traceFailed(request.tracePath, error);
}

// Opened before anything is played, so that a trace that cannot be written costs no session.
void openTrace(TraceFile &traceFile, const std::string &tracePath) {
  std::string error;
  if (!tracePath.empty() && !traceFile.open(tracePath, error)) traceFailed(tracePath, error);
}

// The recording stub under each name a session gives the performance-lock library that the
// loader cannot find, so that a device's library (and a script derived from its log) binds.
std::unique_ptr<StandInFolder> standIn(const Script &script) {
  std::vector<std::string> names;
  for (const ScriptEvent &event : script.events) {
    if (event.kind == ScriptEventKind::Set && event.args[0] == kPerfLockLibraryProperty) {
      names.push_back(event.args[1]);
    }
  }
  std::string error;
  std::unique_ptr<StandInFolder> folder = standInForPerfLibraries(names, error);
  if (!error.empty()) {
    fprintf(stderr, "zan-gt replay: %s\n", printable(error).c_str());
    throw CommandStop{kExitRejected};
  }
  return folder;
}

int replayScript(ReplayRequest &request, const std::string &path) {
  Script script = readScript(path);
  checkRootFolder(request.rootDir);
  std::unique_ptr<StandInFolder> folder = standIn(script);
  TraceFile traceFile;
  openTrace(traceFile, request.tracePath);
  Session session;
  session.title = "replay of " + path + " on " + rootWords(request.rootDir);
  session.header = {std::string(kDebugLogProperty) + "=1, " + kPerfLockLibraryProperty + "=" +
                    kStubName + " (recording stub), no game daemon"};
  // Said, so that a misspelt name is not mistaken for a library that binds on the device.
  for (const ScriptEvent &event : script.events) {
    if (event.kind == ScriptEventKind::Set && event.args[0] == kPerfLockLibraryProperty && folder &&
        folder->holds(event.args[1])) {
      session.header.push_back(printable(event.args[1]) +
                               ": not on this host; the recording stub stands in under that "
                               "name (on a device, a name the loader cannot find binds nothing)");
    }
  }
  session.script = &script;
  play(request, session, traceFile);
  return kExitOk;
}

EventFile readEvents(const EventsRequest &events) {
  EventFile file = readEventFile(events.path, events.log);
  std::string error = file.error;
  if (error.empty() && file.log.calls.empty() && file.log.malformed.empty()) error = noKnownTags();
  if (!error.empty()) {
    fprintf(stderr, "zan-gt replay: --events %s: %s\n", printable(events.path).c_str(),
            printable(error).c_str());
    throw CommandStop{kExitRejected};
  }
  return file;
}

int compare(ReplayRequest &request, Session &session) {
  std::vector<TimelineLine> before, after;
  std::string old = session.catalogPath.empty()
                        ? (request.rootDir.empty() ? "no catalog" : "the root's catalog")
                        : session.catalogPath;
  TraceFile none;
  session.kept = &before;
  play(request, session, none);
  session.kept = &after;
  session.catalogPath = request.comparePath;
  play(request, session, none);
  std::vector<EventChange> changes = changedEvents(before, after);
  bool json = request.timeline.format == TimelineFormat::Json;
  std::string summary = counted(changes.size(), "call changes", "calls change");
  if (!json) {
    printf("%s\n",
           paint(Colour::Bold, printable("compare of the events in " + session.title + ": " + old +
                                         " (-), then " + request.comparePath + " (+)"))
               .c_str());
    for (const std::string &line : session.header)
      printf("%s\n", paint(Colour::Yellow, "tool: " + line).c_str());
    printf("\n");
  }
  printChanges(changes, session.origins, request.timeline.format);
  if (!json) printf("\n%s\n", changes.empty() ? "no call changes" : summary.c_str());
  return changes.empty() ? kExitOk : kExitFindingsOrChange;
}

int replayEvents(ReplayRequest &request) {
  EventFile file = readEvents(request.events);
  EventsSession events = eventsSession(file, request.events);
  if (!events.script.errors.empty()) {
    fprintf(stderr, "zan-gt replay: the derived script's line %d: %s\n",
            events.script.errors[0].line, events.script.errors[0].message.c_str());
    return kExitRejected;
  }
  if (request.printScript) {
    fputs(events.derived.text.c_str(), stdout);
    return kExitOk;
  }
  checkRootFolder(request.rootDir);
  std::unique_ptr<StandInFolder> folder = standIn(events.script);
  Session session;
  session.header = events.header;
  session.script = &events.script;
  session.origins = events.origins;
  session.catalogPath = request.catalogPath;
  if (!request.comparePath.empty()) {
    session.title = events.source;
    return compare(request, session);
  }
  TraceFile traceFile;
  openTrace(traceFile, request.tracePath);
  session.title = "replay of the events in " + events.source + " on " + rootWords(request.rootDir);
  play(request, session, traceFile);
  return kExitOk;
}

// The events options only with --events, and --compare with neither a trace nor a script.
bool usable(const ReplayRequest &request, const std::vector<std::string> &operands) {
  const char *wrong = nullptr;
  bool events = !request.events.path.empty();
  if (events && !operands.empty()) wrong = "--events plays no script: give one or the other";
  if (!events && operands.empty()) wrong = "no script given";
  if (!events &&
      (!request.catalogPath.empty() || !request.comparePath.empty() || request.printScript ||
       !request.events.set.empty() || !request.events.log.versionCodes.empty())) {
    wrong = "--catalog, --compare, --print-script, --set and --version-code need --events";
  }
  if (!request.comparePath.empty() && (request.printScript || !request.tracePath.empty())) {
    wrong = "--compare prints the differences: no --print-script or --trace with it";
  }
  if (!wrong) return true;
  fprintf(stderr, "zan-gt replay: %s\n%s", wrong, kHelp);
  return false;
}

}  // namespace

int replay(int argc, char **argv) {
  ReplayRequest request;
  CommandLine line{
      "zan-gt replay",
      kHelp,
      "hv",
      kOptions,
      [&](int value, const char *argument) { return takeOption(request, value, argument); },
      {.least = 0, .most = 1, .missing = "", .extra = "one script at a time ('%s' is extra)"}};
  return runCommand(argc, argv, line, [&](const std::vector<std::string> &operands) {
    if (!usable(request, operands)) return kExitUsage;
    return operands.empty() ? replayEvents(request) : replayScript(request, operands[0]);
  });
}

}  // namespace zangt::tool
