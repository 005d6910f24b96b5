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

struct EventsSession {
  std::string source;  // the file, and the zip entry read
  DerivedScript derived;
  Script script;
  std::map<int, LogOrigin> origins;
  std::vector<std::string> header;  // the tool's lines above the timeline, printable
};

EventsSession eventsSession(const EventFile &file, const EventsRequest &request);

// "none of the tags ...": why a log with no line of a known tag has nothing to play.
std::string noKnownTags(const EventLog &log);
// "12 lines in logcat's raw form, which writes no tag, could not be read (...)".
std::string unreadFormLine(const EventLog &log);

}  // namespace zangt::tool
