// The system process's calls read from a device's events log, written as a replay script: to keep,
// edit and play later. The script's syntax is replay_script.h's; each call's comment names the log
// line it came from.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "replay/events/event_log.h"
#include "replay/replay_script.h"

namespace zangt::tool {

struct ScriptOptions {
  std::string source;                      // named in the script's first line
  std::map<std::string, std::string> set;  // properties over the log's, from the command line
  // What each of `set` is, in its comment; "set on the command line" for one not named here.
  std::map<std::string, std::string> setOrigins;
  bool daemon = false;  // `daemon up` before init: the device ran the game daemon
};

// The script event that plays a system process's call: its word is the line's first.
ScriptEventKind scriptEventKind(LibraryCallKind kind);

// A session's script a line at a time, each line the event it plays: its `text` is the line as
// --print-script writes it, so that nothing is written out to be parsed back. Lines are
// numbered as they are made.
class ScriptWriter {
 public:
  // Both are read at every line: they must outlive the writer.
  ScriptWriter(const EventLog &log, const ScriptOptions &options) : log_(log), options_(options) {}
  // The lines before the calls: where the calls are from and what they lack, the properties,
  // `daemon up`, `init`.
  std::vector<ScriptEvent> opening();
  // A call's lines, its version settled: its event (after a comment when a process start's
  // package is not its component's), or a comment when a script cannot hold its string.
  std::vector<ScriptEvent> call(const LibraryCall &call);

 private:
  ScriptEvent line(ScriptEventKind kind, std::string text, std::vector<std::string> args = {});
  const EventLog &log_;
  const ScriptOptions &options_;
  int line_ = 0;
};

}  // namespace zangt::tool
