// The host's calls read from a device's events log, written as a replay script: to keep, edit
// and play later. The script's syntax is replay_script.h's; each call's comment names the log
// line it came from.
#pragma once

#include <map>
#include <string>

#include "replay/events/event_log.h"

namespace zangt::tool {

struct ScriptOptions {
  std::string source;                      // named in the script's first line
  std::map<std::string, std::string> set;  // properties over the log's, from the command line
  // What each of `set` is, in its comment; "set on the command line" for one not named here.
  std::map<std::string, std::string> setOrigins;
  bool daemon = false;  // `daemon up` before init: the device ran the game daemon
};

struct DerivedScript {
  std::string text;
  std::map<int, size_t> callAt;  // a script line (from 1) -> the index of its call in the log
};

DerivedScript deriveScript(const EventLog &log, const ScriptOptions &options = {});
std::string formatScript(const EventLog &log, const ScriptOptions &options = {});

}  // namespace zangt::tool
