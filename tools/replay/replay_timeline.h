// replay's timeline: every line the player reports goes through here, stamped with the time it
// was seen, folded (the loader's per-entry log lines), filtered (--only), and written as text or
// as JSON lines, and handed to the trace when one is asked for.
#pragma once

#include <stdint.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "cli/output.h"
#include "replay/replay_script.h"

namespace zangt::tool {

class TraceRecorder;

// What a line of the timeline reports. The detail kinds are the ones --only names, in the order
// its help lists them. A table by kind has a row for each, as its static_asserts hold.
enum class TimelineKind {
  Event,
  Comment,
  Nothing,
  Perf,
  Gamed,
  Proc,
  Flags,
  Scale,
  Net,
  Log,
  Tool,
  Count
};

// The word of a kind in the text's tag column, in JSON and in --only ("log", "perf", ...).
const char *timelineKindName(TimelineKind kind);
// --only's list ("perf,gamed"): the kinds named, or nullopt with `error` set.
std::optional<std::set<TimelineKind>> parseKinds(const std::string &list, std::string &error);
// The kinds --only accepts, for its help and its errors.
std::string detailKindNames();

// The line of a device's events log that a script line was made from.
struct LogOrigin {
  uint64_t line = 0;
  std::string time;             // as the log wrote it; "" when it has none
  int64_t micros = -1;          // that time in microseconds; -1 when none
  bool versionAssumed = false;  // the call took the default version code
  std::string clockBackFrom;    // the time of the call before, when the log's clock went back
  Json::Value process;          // a process start's fields, for its event's JSON
};

// Takes a session's events one at a time, in order; `origin` is the log line a call came
// from, null for every other line.
using EventPlay = std::function<void(const ScriptEvent &event, const LogOrigin *origin)>;
// Hands every event of a session to `play`: a script's, or a log's as it is read.
using EventSource = std::function<void(const EventPlay &play)>;

struct TimelineLine {
  TimelineKind kind;
  int line = 0;      // the script line it belongs to
  std::string text;  // as the text form prints it, before printable()
  Json::Value fields = Json::Value(Json::objectValue);
  Colour colour = Colour::None;
  int64_t us = 0;                   // microseconds since the timeline began, from a monotonic clock
  int64_t endUs = 0;                // a fold's last line
  std::optional<LogOrigin> origin;  // the events log's line its event was made from
};

enum class TimelineFormat { Text, Json };

struct TimelineOptions {
  TimelineFormat format = TimelineFormat::Text;
  bool verbose = false;            // no folding
  std::set<TimelineKind> only;     // empty: every kind
  TraceRecorder *trace = nullptr;  // also records every line, filtered as the output is
  // A session made from an events log: the log's times are the clock (a call at its log time,
  // or right after the line before it when that one's play ran past it), from `logStart`, the
  // first timed call's (-1 when none is timed).
  bool logClock = false;
  int64_t logStart = -1;
  // Lines go here instead of the output.
  std::vector<TimelineLine> *kept = nullptr;
  bool quiet = false;  // nothing on standard output: it carries the trace
};

// The log's line and time of a timeline line, as JSON keys of `object` (none when the line
// has no origin).
void addOrigin(Json::Value &object, const TimelineLine &line);

class Timeline {
 public:
  explicit Timeline(const TimelineOptions &options);
  ~Timeline();
  Timeline(const Timeline &) = delete;
  Timeline &operator=(const Timeline &) = delete;

  // A script line starts and ends: its heading, and the slice the trace draws for it; `origin`,
  // when not null, names the events log's line its lines come from.
  void beginEvent(int line, const std::string &text, const char *word,
                  const LogOrigin *origin = nullptr);
  void endEvent();
  void comment(int line, const std::string &text);
  // An empty line between blocks of the text form.
  void gap();
  // One line under the current event.
  void add(TimelineKind kind, Colour colour, const std::string &text,
           Json::Value fields = Json::Value(Json::objectValue));
  // Lines under the current event so far, whatever the filter shows.
  size_t added() const { return added_; }
  // Ends a fold in progress; called before the timeline's output is done.
  void flush();
  // Microseconds since the timeline began, or on the log's clock for a session from a log.
  int64_t elapsed();
  // The events log's line the current event was made from; null when none.
  const LogOrigin *origin() const;

 private:
  struct Fold;
  void emit(TimelineLine line);
  bool shown(TimelineKind kind) const;
  int64_t monotonic() const;
  // Starts the current event at its log time, or at once after the line before; false when
  // the event keeps the clock running.
  bool anchorAt(const LogOrigin *origin);
  TimelineOptions options_;
  std::chrono::steady_clock::time_point start_;
  int64_t anchor_ = 0, anchorMonotonic_ = 0, last_ = 0;
  bool started_ = false;
  std::unique_ptr<Fold> fold_;
  int line_ = 0;
  std::optional<LogOrigin> origin_;  // the current event's
  size_t added_ = 0;
};

}  // namespace zangt::tool
