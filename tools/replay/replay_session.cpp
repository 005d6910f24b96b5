#include "replay/replay_session.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "cli/command_line.h"
#include "cli/output.h"
#include "common/properties.h"
#include "probe/device_properties.h"
#include "probe/device_session.h"
#include "probe/loaded_library.h"
#include "replay/device_copy.h"
#include "replay/replay_player.h"
#include "replay/replay_trace.h"

namespace zangt::tool {
namespace {

void copyRoot(const std::string &rootDir, const DeviceSession &device) {
  if (rootDir.empty()) return;
  std::vector<std::string> refused = copyDeviceRoot(rootDir, device);
  for (const std::string &reason : refused) {
    fprintf(stderr, "zan-gt replay: refused %s\n", printable(reason).c_str());
  }
  // Reached after each reason has been printed, so the user sees all the refusals at once; a
  // single one is enough to stop the play.
  if (refused.empty()) return;
  fprintf(stderr, "zan-gt replay: --root %s cannot be copied whole; nothing was played\n",
          printable(rootDir).c_str());
  throw CommandStop{kExitRejected};
}

// Does not return: the throw ends the command both when the trace cannot be opened and when its
// commit fails after the play.
void traceFailed(const std::string &tracePath, const std::string &error) {
  fprintf(stderr, "zan-gt replay: --trace %s: cannot write: %s\n", printable(tracePath).c_str(),
          error.c_str());
  throw CommandStop{kExitRejected};
}

// The title and the tool's own lines: in JSON as timeline lines, in text above the timeline,
// not under an event.
struct Heading {
  Timeline &timeline;
  bool json;
  bool quiet;  // standard output carries the trace alone
  // As a JSON line the title passes through the timeline's filter and can reach the trace; in text
  // it is printed directly, so --only cannot hide it.
  void title(const std::string &text) {
    if (json) return timeline.add(TimelineKind::Tool, Colour::None, text);
    if (!quiet) printf("%s\n", paint(Colour::Bold, printable(text)).c_str());
  }
  void tool(const std::string &text) {
    if (json) return timeline.add(TimelineKind::Tool, Colour::None, text);
    if (!quiet) printf("%s\n", paint(Colour::Yellow, "tool: " + text).c_str());
  }
};

}  // namespace

void checkRootFolder(const std::string &rootDir) {
  if (rootDir.empty()) return;
  struct stat info;
  // stat follows links, so a link to a folder is accepted. errno means something only when the
  // call failed, which is why `found` is tested first below.
  bool found = stat(rootDir.c_str(), &info) == 0;
  if (found && S_ISDIR(info.st_mode)) return;
  fprintf(stderr, "zan-gt replay: --root %s: %s\n", printable(rootDir).c_str(),
          found             ? "not a folder"
          : errno == ENOENT ? "no such folder"
                            : strerror(errno));
  throw CommandStop{kExitRejected};
}

// An empty path means no trace was asked for and leaves traceFile as it is; play later decides by
// isOpen().
void openTrace(TraceFile &traceFile, const std::string &tracePath) {
  std::string error;
  if (!tracePath.empty() && !traceFile.open(tracePath, error)) traceFailed(tracePath, error);
}

std::unique_ptr<StandInFolder> standIn(const std::vector<ScriptEvent> &events) {
  std::vector<std::string> names;
  for (const ScriptEvent &event : events) {
    // parseScript lets a `set` through only with a key and a value, so both indexes exist in a
    // script's events.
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

std::string rootWords(const std::string &rootDir) {
  return rootDir.empty() ? "an empty device root" : "a copy of the device root " + rootDir;
}

void play(ReplayRequest &request, const ReplaySession &session, TraceFile &traceFile) {
  Library library;
  openLibraryForCommand(library);
  DeviceSession device(library);
  copyRoot(request.rootDir, device);
  // After copyRoot, so that the named catalog replaces the copied one, and before initCatalog,
  // which is given the device.
  if (!session.catalogPath.empty()) device.writeCatalog(readNamedFile(session.catalogPath));
  InitCatalog catalog = initCatalog(library, device);
  setProperty(kDebugLogProperty, "1");
  setProperty(kPerfLockLibraryProperty, kStubName);
  // Declared before the timeline, which holds a bare pointer to it: locals are destroyed in
  // reverse order, so the recorder outlives its user.
  std::unique_ptr<TraceRecorder> trace;
  if (traceFile.isOpen()) {
    trace = std::make_unique<TraceRecorder>("host: " + session.title, traceFile.stream());
  }
  // A copy, so the session's settings below do not leak into the request, which can serve another
  // play.
  TimelineOptions options = request.timeline;
  options.trace = trace.get();
  options.logClock = session.logClock;
  options.logStart = session.logStart;
  options.kept = session.kept;
  options.quiet = traceFile.toStandardOutput();
  Timeline timeline(options);
  bool holds = session.holdsEvents;
  // A play whose lines are kept gets no heading, so its list holds only what playing the events
  // reports.
  if (!session.kept) {
    Heading heading{timeline, request.timeline.format == TimelineFormat::Json, options.quiet};
    heading.title(session.title);
    for (const std::string &line : session.header) heading.tool(line);
    if (!heading.json && !heading.quiet) printf("\n");
    if (!holds) heading.tool("the script holds no event: nothing was played");
  }
  if (holds) playEvents(device, session.events, catalog, timeline);
  // A log, and a script without a last deinit, end with the library running: torn down out of
  // the timeline, so that the next play (--compare's) finds it as new and its lists are freed.
  device.deinit();
  // Puts the timeline's buffered text out before a failed commit can write to standard error.
  fflush(stdout);
  if (!trace) return;
  // finish closes the recording at the time reached, and only then is the file committed. An
  // exception from any earlier step skips both.
  trace->finish(timeline.elapsed());
  std::string error;
  if (!traceFile.commit(error)) traceFailed(request.tracePath, error);
}

}  // namespace zangt::tool
