// The bytes are a device's events log or bug report text, fed in two chunks split at the first
// byte's value. The reader must never crash, and what it gives back must be what the player
// and the script rely on: calls in line order within the text, each with the string the system
// process would pass, a clock for the trace that never goes back, and a script that parses back
// whole into the events a play is handed.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "replay/events/event_log.h"
#include "replay/events/event_script.h"
#include "replay/replay_script.h"

using namespace zangt::tool;

namespace {

void check(bool holds) {
  if (!holds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const size_t split = size ? std::min<size_t>(data[0], size) : 0;
  std::vector<LibraryCall> calls;
  EventLogReader reader({}, [&](LibraryCall &&call) { calls.push_back(std::move(call)); });
  reader.feed(text.substr(0, split));
  reader.feed(text.substr(split));
  const EventLog log = reader.finish();
  const uint64_t lines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) +
                         (text.empty() || text.back() == '\n' ? 0 : 1);
  check(log.lines == lines);
  check(log.callCount == calls.size());
  // As a play writes the session's lines: each call's version settled, its line made.
  const ScriptOptions options;
  ScriptWriter writer(log, options);
  std::vector<ScriptEvent> events = writer.opening();
  uint64_t previous = 0;
  int64_t clock = -1;
  for (LibraryCall &call : calls) {
    settleVersion(call, {}, log);
    check(call.line > previous && call.line <= lines);
    previous = call.line;
    check((call.clockMicros < 0) == (call.timeMicros < 0));
    check(call.clockMicros < 0 || call.clockMicros >= clock);
    clock = std::max(clock, call.clockMicros);
    check(!call.package.empty() && call.flattened.find_first_of(" \t\r\n\"") == std::string::npos);
    if (call.kind == LibraryCallKind::ProcessStart) {
      check(call.pid > 0 && call.flattened == call.package);
    } else {
      check(call.flattened == call.package + "/" + call.activity + "/" + call.versionCode);
    }
    for (ScriptEvent &event : writer.call(call)) events.push_back(std::move(event));
  }
  check(log.firstMalformed.size() <= kMaxMalformedKept);
  check(log.firstFrontChanges.size() <= std::min<uint64_t>(kMaxFrontChangesKept, log.frontChanges));
  // The script parses back whole, into the very events the play is handed.
  std::string script;
  for (const ScriptEvent &event : events) script += event.text + "\n";
  const Script parsed = parseScript(script);
  check(parsed.errors.empty() && parsed.events.size() == events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    check(parsed.events[i].kind == events[i].kind && parsed.events[i].args == events[i].args &&
          parsed.events[i].text == events[i].text && parsed.events[i].pid == events[i].pid);
  }
  return 0;
}
