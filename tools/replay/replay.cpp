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
#include "probe/device_session.h"
#include "probe/host_properties.h"
#include "probe/library_path.h"
#include "replay/device_copy.h"
#include "replay/replay.h"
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
    "exit status: 0 played (an empty script plays nothing); 2 a script error, a script or\n"
    "--root that cannot be read or copied, a trace file that cannot be written, or a library\n"
    "that cannot be loaded; 64 usage (unknown option, missing value or script)\n";

struct ReplayRequest {
  std::string rootDir, tracePath;
  TimelineOptions timeline;
};

enum { kRoot = 256, kFormat, kOnly, kTrace };
const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                           {"root", required_argument, nullptr, kRoot},
                           {"format", required_argument, nullptr, kFormat},
                           {"only", required_argument, nullptr, kOnly},
                           {"verbose", no_argument, nullptr, 'v'},
                           {"trace", required_argument, nullptr, kTrace},
                           {nullptr, 0, nullptr, 0}};

bool takeOption(ReplayRequest &request, int value, const char *argument) {
  std::string error;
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
  fprintf(stderr, "zan-gt replay: --%s: %s\n", value == kFormat ? "format" : "only", error.c_str());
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

// Plays `script` in a fresh session; the trace, when asked for, is committed once it is whole.
void play(ReplayRequest &request, const std::string &path, const Script &script,
          TraceFile &traceFile) {
  Library library;
  openLibraryForCommand(library);
  DeviceSession device(library);
  copyRoot(request.rootDir, device);
  InitCatalog catalog = initCatalog(library, device);
  setProperty(kDebugLogProperty, "1");
  setProperty(kPerfLockLibraryProperty, kStubName);
  std::string title = "replay of " + path + " on " +
                      (request.rootDir.empty() ? "an empty device root"
                                               : "a copy of the device root " + request.rootDir);
  std::unique_ptr<TraceRecorder> trace;
  if (traceFile.isOpen()) {
    trace = std::make_unique<TraceRecorder>("host: " + title, traceFile.stream());
  }
  request.timeline.trace = trace.get();
  request.timeline.quiet = traceFile.toStandardOutput();
  Timeline timeline(request.timeline);
  Heading heading{timeline, request.timeline.format == TimelineFormat::Json,
                  request.timeline.quiet};
  heading.title(title);
  heading.tool(std::string(kDebugLogProperty) + "=1, " + kPerfLockLibraryProperty + "=" +
               kStubName + " (recording stub), no game daemon");
  if (!heading.json && !heading.quiet) printf("\n");
  if (holdsEvents(script)) {
    playScript(device, script.events, catalog, timeline);
  } else {
    heading.tool("the script holds no event: nothing was played");
  }
  fflush(stdout);
  if (!trace) return;
  trace->finish(timeline.elapsed());
  std::string error;
  if (!traceFile.commit(error)) traceFailed(request.tracePath, error);
}

int replayScript(ReplayRequest &request, const std::string &path) {
  Script script = readScript(path);
  checkRootFolder(request.rootDir);
  // Opened before anything is played, so that a trace that cannot be written costs no session.
  TraceFile traceFile;
  std::string error;
  if (!request.tracePath.empty() && !traceFile.open(request.tracePath, error)) {
    traceFailed(request.tracePath, error);
  }
  play(request, path, script, traceFile);
  return kExitOk;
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
      {.least = 1,
       .most = 1,
       .missing = "no script given",
       .extra = "one script at a time ('%s' is extra)"}};
  return runCommand(argc, argv, line, [&](const std::vector<std::string> &operands) {
    return replayScript(request, operands[0]);
  });
}

}  // namespace zangt::tool
