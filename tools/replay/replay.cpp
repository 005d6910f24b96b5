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

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/output.h"
#include "probe/device_copy.h"
#include "probe/loaded_library.h"
#include "replay/replay_player.h"
#include "replay/replay_script.h"
#include "replay/replay_timeline.h"
#include "replay/replay_trace.h"
#include "replay/trace_file.h"
#include "sim/device_root.h"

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
    "                   touches, the profile's span from apply to removal\n"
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

}  // namespace

int replay(int argc, char **argv) {
  std::string rootDir, tracePath;
  TimelineOptions timelineOptions;
  std::vector<std::string> operands;
  enum { kRoot = 256, kFormat, kOnly, kTrace };
  const option options[] = {{"help", no_argument, nullptr, 'h'},
                            {"root", required_argument, nullptr, kRoot},
                            {"format", required_argument, nullptr, kFormat},
                            {"only", required_argument, nullptr, kOnly},
                            {"verbose", no_argument, nullptr, 'v'},
                            {"trace", required_argument, nullptr, kTrace},
                            {nullptr, 0, nullptr, 0}};
  std::optional<int> done = parseOptions(
      argc, argv, "zan-gt replay", kHelp, "hv", options,
      [&](int value, const char *argument) {
        std::string error;
        switch (value) {
          case kRoot:
            rootDir = argument;
            return true;
          case kTrace:
            tracePath = argument;
            return true;
          case 'v':
            timelineOptions.verbose = true;
            return true;
          case kFormat:
            if (std::optional<int> format = choice(argument, {"text", "json"})) {
              timelineOptions.format = *format ? TimelineFormat::Json : TimelineFormat::Text;
              return true;
            }
            error = "unknown format '" + printable(argument) + "' (text or json)";
            break;
          case kOnly:
            if (std::optional<std::set<TimelineKind>> kinds = parseKinds(argument, error)) {
              timelineOptions.only = *kinds;
              return true;
            }
            break;
        }
        fprintf(stderr, "zan-gt replay: --%s: %s\n", value == kFormat ? "format" : "only",
                error.c_str());
        return false;
      },
      operands);
  if (done) return *done;
  if (operands.size() != 1) {
    if (operands.empty()) {
      fprintf(stderr, "zan-gt replay: no script given\n%s", kHelp);
    } else {
      fprintf(stderr, "zan-gt replay: one script at a time ('%s' is extra)\n",
              printable(operands[1]).c_str());
    }
    return kExitUsage;
  }
  const std::string &script = operands[0];
  std::string text, error;
  if (!readRegularFile(script, text, error)) {
    fprintf(stderr, "%s: error: cannot read: %s\n", printable(script).c_str(), error.c_str());
    return kExitRejected;
  }
  Script parsedScript = parseScript(text);
  for (const ScriptError &line : parsedScript.errors) {
    fprintf(stderr, "%s:%d: error: %s\n", printable(script).c_str(), line.line,
            printable(line.message).c_str());
  }
  if (!parsedScript.errors.empty()) return kExitRejected;
  if (!rootDir.empty()) {
    struct stat info;
    bool found = stat(rootDir.c_str(), &info) == 0;
    if (!found || !S_ISDIR(info.st_mode)) {
      fprintf(stderr, "zan-gt replay: --root %s: %s\n", printable(rootDir).c_str(),
              found             ? "not a folder"
              : errno == ENOENT ? "no such folder"
                                : strerror(errno));
      return kExitRejected;
    }
  }
  // Opened before anything is played, so that a trace that cannot be written costs no session.
  TraceFile traceFile;
  if (!tracePath.empty() && !traceFile.open(tracePath, error)) {
    fprintf(stderr, "zan-gt replay: --trace %s: cannot write: %s\n", printable(tracePath).c_str(),
            error.c_str());
    return kExitRejected;
  }

  Library library;
  if (!openLibrary(library)) return kExitRejected;
  try {
    zangt::sim::DeviceRoot root;
    if (!rootDir.empty()) {
      std::vector<std::string> refused = copyDeviceRoot(rootDir, root);
      for (const std::string &reason : refused) {
        fprintf(stderr, "zan-gt replay: refused %s\n", printable(reason).c_str());
      }
      if (!refused.empty()) {
        fprintf(stderr, "zan-gt replay: --root %s cannot be copied whole; nothing was played\n",
                printable(rootDir).c_str());
        return kExitRejected;
      }
    }
    InitCatalog catalog = initCatalog(library, root);
    setProperty(kDebugLogProperty, "1");
    setProperty(kPerfLockLibraryProperty, kStubName);
    std::string title =
        "replay of " + script + " on " +
        (rootDir.empty() ? "an empty device root" : "a copy of the device root " + rootDir);
    std::string setting = std::string(kDebugLogProperty) + "=1, " + kPerfLockLibraryProperty + "=" +
                          kStubName + " (recording stub), no game daemon";
    std::unique_ptr<TraceRecorder> trace;
    if (traceFile.isOpen()) trace = std::make_unique<TraceRecorder>("host: " + title);
    timelineOptions.trace = trace.get();
    Timeline timeline(timelineOptions);
    bool json = timelineOptions.format == TimelineFormat::Json;
    // The text form prints the tool's own lines above the timeline, not under an event.
    auto toolLine = [&](const std::string &text) {
      if (json) {
        timeline.add(TimelineKind::Tool, Colour::None, text);
      } else {
        printf("%s\n", paint(Colour::Yellow, "tool: " + text).c_str());
      }
    };
    if (json) {
      timeline.add(TimelineKind::Tool, Colour::None, title);
    } else {
      printf("%s\n", paint(Colour::Bold, printable(title)).c_str());
    }
    toolLine(setting);
    if (!json) printf("\n");
    bool anyEvent = std::any_of(
        parsedScript.events.begin(), parsedScript.events.end(), [](const ScriptEvent &event) {
          return event.kind != ScriptEventKind::Comment && event.kind != ScriptEventKind::Blank;
        });
    if (!anyEvent) {
      toolLine("the script holds no event: nothing was played");
    } else {
      playScript(library, root, parsedScript.events, catalog, timeline);
    }
    fflush(stdout);
    if (trace) {
      if (!traceFile.commit(jsonText(trace->document(timeline.elapsed())), error)) {
        fprintf(stderr, "zan-gt replay: --trace %s: cannot write: %s\n",
                printable(tracePath).c_str(), error.c_str());
        return kExitRejected;
      }
    }
  } catch (const std::exception &e) {
    fprintf(stderr, "zan-gt replay: %s\n", e.what());
    return kExitRejected;
  }
  return kExitOk;
}

}  // namespace zangt::tool
