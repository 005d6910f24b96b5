// A device's events log or bug report as a replay session: the script derived from its calls,
// the properties the device had (or replay's defaults), and the timeline's header saying where
// each came from. Pure: nothing is played here.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "replay/events/event_log.h"
#include "replay/events/event_script.h"
#include "replay/replay_script.h"
#include "replay/replay_timeline.h"

namespace zangt::tool {

struct EventsRequest {
  std::string path;
  EventLogOptions log;
  std::map<std::string, std::string> set;  // --set NAME=VALUE; "" unsets
};

struct SessionProperty {
  std::string name;
  std::string value;  // "" is unset
  std::string origin;
};

// Each property the library reads: --set's, else the log's, else unset when the log lists the
// device's properties, else replay's default.
std::vector<SessionProperty> sessionProperties(const EventLog &log,
                                               const std::map<std::string, std::string> &set);

// A session from a first reading of the log: what its header and opening lines say. The calls
// are read again as they are played.
struct EventsSession {
  std::string source;  // the file, and the zip entry read
  EventLog log;        // the first reading's counts and facts
  ScriptOptions script;
  std::vector<std::string> header;  // the tool's lines above the timeline, printable
};

EventsSession eventsSession(const EventFile &file, const EventsRequest &request);

// The session's script, its calls read from the file again and each handed to `play` as it is
// read. "" when the second reading found the calls of the first, else what it found instead.
std::string playEvents(const EventsSession &session, const EventsRequest &request,
                       const EventPlay &play);

// "none of the tags ...": why a log with no line of a known tag has nothing to play.
std::string noKnownTags(const EventLog &log);
// "12 lines in logcat's raw form, which writes no tag, could not be read (...)".
std::string unreadFormLine(const EventLog &log);

}  // namespace zangt::tool
