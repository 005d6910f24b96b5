// An events log read in a test as a play reads it: the reader's counts and facts, and the calls
// its sink is handed, kept, their version codes settled against the whole reading's facts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "replay/events/event_log.h"
#include "replay/events/event_script.h"
#include "replay/replay_script.h"

namespace zangt::testing {

struct ReadLog : tool::EventLog {
  std::vector<tool::LibraryCall> calls;
};

inline ReadLog settled(tool::EventLog log, std::vector<tool::LibraryCall> calls,
                       const tool::EventLogOptions &options = {}) {
  ReadLog read;
  static_cast<tool::EventLog &>(read) = std::move(log);
  for (tool::LibraryCall &call : calls) tool::settleVersion(call, options, read);
  read.calls = std::move(calls);
  return read;
}

// A sink that keeps what it is handed in `calls`.
inline tool::CallSink into(std::vector<tool::LibraryCall> &calls) {
  return [&calls](tool::LibraryCall &&call) { calls.push_back(std::move(call)); };
}

// The text fed whole, as a file's one chunk.
inline ReadLog read(const std::string &text, const tool::EventLogOptions &options = {}) {
  std::vector<tool::LibraryCall> calls;
  tool::EventLogReader reader(options, into(calls));
  reader.feed(text);
  return settled(reader.finish(), std::move(calls), options);
}

// One call as a line, without its log line number: "WORD STRING [pid N] [user N] @TIME".
inline std::string callText(const tool::LibraryCall &call) {
  std::string text =
      std::string(tool::eventWord(tool::scriptEventKind(call.kind))) + " " + call.flattened;
  if (call.kind == tool::LibraryCallKind::ProcessStart) text += " pid " + std::to_string(call.pid);
  if (call.user != 0) text += " user " + std::to_string(call.user);
  return text + " @" + call.time;
}

}  // namespace zangt::testing
