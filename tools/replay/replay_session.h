// Playing one session through the player and the trace: a fresh device under a copy of the
// root, the library loaded, the script's timeline printed or kept.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "probe/loaded_library.h"
#include "replay/replay_options.h"
#include "replay/replay_script.h"
#include "replay/replay_timeline.h"
#include "replay/trace_file.h"

namespace zangt::tool {

// What one play needs besides the request: the events, their title and header, the catalog.
struct ReplaySession {
  std::string title;
  std::vector<std::string> header;
  EventSource events;       // handed out again for each play
  bool holdsEvents = true;  // false: nothing to play, which the timeline says
  bool logClock = false;    // the events are a log's, on its clock from `logStart`
  int64_t logStart = -1;
  std::string catalogPath;                    // over the root's, when not ""
  std::vector<TimelineLine> *kept = nullptr;  // --compare: the lines, not printed
};

// --root, when given, is a folder; else the command stops.
void checkRootFolder(const std::string &rootDir);

// Opened before anything is played, so that a trace that cannot be written costs no session.
void openTrace(TraceFile &traceFile, const std::string &tracePath);

// The recording stub under each name a session gives the performance-lock library that the
// loader cannot find, so that a device's library (and a script derived from its log) binds.
// `events` are a script's, or the opening lines of one derived from a log.
std::unique_ptr<StandInFolder> standIn(const std::vector<ScriptEvent> &events);

// "an empty device root", "a copy of the device root DIR": the title's words for the root.
std::string rootWords(const std::string &rootDir);

// Plays the session in a fresh device; the trace, when asked for, is committed once it is whole.
void play(ReplayRequest &request, const ReplaySession &session, TraceFile &traceFile);

}  // namespace zangt::tool
