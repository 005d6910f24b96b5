// zan-gt replay: plays the system process. Runs a script of the system process's events against
// libzan-gt under a device root and prints a timeline of each event, the library's log lines and
// their effects.
#include "replay/replay.h"

#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/output.h"
#include "common/properties.h"
#include "probe/loaded_library.h"
#include "replay/events/event_log.h"
#include "replay/events/events_session.h"
#include "replay/replay_compare.h"
#include "replay/replay_options.h"
#include "replay/replay_script.h"
#include "replay/replay_session.h"
#include "replay/replay_timeline.h"
#include "replay/trace_file.h"

namespace zangt::tool {
namespace {

// The script's events; each error said as PATH:LINE, and then nothing is played.
Script readScript(const std::string &path) {
  // Every error is printed before the throw, so one run shows all that is wrong with the script.
  Script script = parseScript(readNamedFile(path));
  for (const ScriptError &line : script.errors) {
    fprintf(stderr, "%s:%d: error: %s\n", printable(path).c_str(), line.line,
            printable(line.message).c_str());
  }
  if (!script.errors.empty()) throw CommandStop{kExitRejected};
  return script;
}

int replayScript(ReplayRequest &request, const std::string &path) {
  Script script = readScript(path);
  checkRootFolder(request.rootDir);
  std::unique_ptr<StandInFolder> folder = standIn(script.events);
  TraceFile traceFile;
  openTrace(traceFile, request.tracePath);
  ReplaySession session;
  session.title = "replay of " + path + " on " + rootWords(request.rootDir);
  session.header = {std::string(kDebugLogProperty) + "=1, " + kPerfLockLibraryProperty + "=" +
                    kStubName + " (recording stub), no game daemon"};
  // Said, so that a misspelt name is not mistaken for a library that binds on the device.
  for (const std::string &name : folder ? folder->names() : std::vector<std::string>{}) {
    session.header.push_back(printable(name) +
                             ": not on this host; the recording stub stands in under that name "
                             "(on a device, a name the loader cannot find binds nothing)");
  }
  session.events = [&](const EventPlay &play) {
    for (const ScriptEvent &event : script.events) play(event, nullptr);
  };
  session.holdsEvents =
      std::any_of(script.events.begin(), script.events.end(), [](const ScriptEvent &event) {
        return event.kind != ScriptEventKind::Comment && event.kind != ScriptEventKind::Blank;
      });
  play(request, session, traceFile);
  return kExitOk;
}

// Said once a play is done: the second reading of the log did not give the calls of the first.
void secondReadingFailed(const EventsRequest &events, const std::string &error) {
  fprintf(stderr, "zan-gt replay: --events %s: %s\n", printable(events.path).c_str(),
          printable(error).c_str());
  throw CommandStop{kExitRejected};
}

EventFile readEvents(const EventsRequest &events) {
  EventFile file = readEventFile(events.path, events.log);
  std::string error = file.error;
  if (error.empty() && file.log.callCount == 0 && file.log.malformed.empty())
    error = noKnownTags(file.log);
  if (!error.empty()) {
    fprintf(stderr, "zan-gt replay: --events %s: %s\n", printable(events.path).c_str(),
            printable(error).c_str());
    throw CommandStop{kExitRejected};
  }
  return file;
}

int compare(ReplayRequest &request, ReplaySession &session) {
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
  printChanges(changes, request.timeline.format);
  if (!json) printf("\n%s\n", changes.empty() ? "no call changes" : summary.c_str());
  return changes.empty() ? kExitOk : kExitFindingsOrChange;
}

int replayEvents(ReplayRequest &request) {
  EventFile file = readEvents(request.events);
  EventsSession events = eventsSession(file, request.events);
  std::string error;
  auto source = [&](const EventPlay &play) {
    if (error.empty()) error = playEvents(events, request.events, play);
  };
  if (request.printScript) {
    source([](const ScriptEvent &event, const LogOrigin *) {
      fputs(event.text.c_str(), stdout);
      fputc('\n', stdout);
    });
    if (!error.empty()) secondReadingFailed(request.events, error);
    return kExitOk;
  }
  checkRootFolder(request.rootDir);
  std::unique_ptr<StandInFolder> folder =
      standIn(ScriptWriter(events.log, events.script).opening());
  ReplaySession session;
  session.header = events.header;
  session.events = source;
  session.logClock = events.log.callCount > 0;
  session.logStart = events.log.firstMicros;
  session.catalogPath = request.catalogPath;
  int status = kExitOk;
  if (!request.comparePath.empty()) {
    session.title = events.source;
    status = compare(request, session);
  } else {
    TraceFile traceFile;
    openTrace(traceFile, request.tracePath);
    session.title =
        "replay of the events in " + events.source + " on " + rootWords(request.rootDir);
    play(request, session, traceFile);
  }
  if (!error.empty()) secondReadingFailed(request.events, error);
  return status;
}

}  // namespace

int replay(int argc, char **argv) {
  ReplayRequest request;
  // takeOption() fills `request` through the reference while the arguments are parsed, and the
  // function given to runCommand() below reads it afterwards. Both capture it by reference, so it
  // lives here.
  CommandLine line{
      "zan-gt replay",
      kReplayHelp,
      "hv",
      kReplayOptions,
      [&](int value, const char *argument) { return takeOption(request, value, argument); },
      {.least = 0, .most = 1, .missing = "", .extra = "one script at a time ('%s' is extra)"}};
  // With an operand the script at that path is played, without one the events log. A CommandStop
  // thrown by the functions above is not caught here and goes on to runCommand().
  return runCommand(argc, argv, line, [&](const std::vector<std::string> &operands) {
    if (!usable(request, operands)) return kExitUsage;
    return operands.empty() ? replayEvents(request) : replayScript(request, operands[0]);
  });
}

}  // namespace zangt::tool
