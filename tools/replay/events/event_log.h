// A device's events log as the system process's calls into the library: a `logcat -b events`
// capture in any of logcat's forms that name the tag, or a bug report's text, read as a stream in
// bounded memory. A pure reader: nothing is played here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bugreport/bug_report_sections.h"
#include "bugreport/report_file.h"
#include "bugreport/report_lines.h"
#include "replay/events/front_changes.h"

namespace zangt::tool {

enum class LibraryCallKind { Start, Resume, Pause, Stop, ProcessStart, Count };

// Where an activity call's version code came from.
enum class VersionSource { PackageDump, Override, Default };

// Which package a process start gives the library.
enum class ProcessPackage {
  ProcessName,  // the process name up to `:`, as the system process passes it
  Component,    // the package of the component the process was started for
};

struct LibraryCall {
  LibraryCallKind kind = LibraryCallKind::Start;
  uint64_t line = 0;        // of the log, from 1
  std::string time;         // the log's timestamp as written ("12-25 09:56:07.674"), "" if none
  int64_t timeMicros = -1;  // that time in microseconds, for order and spacing; -1 if none
  std::string tag;          // the event tag the call came from
  int32_t user = 0;         // the Android user the event names
  std::string package;
  std::string activity;  // the class, in full (`pkg/.Cls` gives `pkg.Cls`); "" for a process
  // The line had the activity manager's layout before Android 4.2, which names no user.
  bool beforeUsers = false;
  // The log's clock made never to go back: the time plus every backward step before it, so
  // that a step back is held at the time of the call before it; -1 without a time.
  int64_t clockMicros = -1;
  std::string clockBackFrom;  // the time of the call before, when this one's is earlier
  // A process start's, as logged.
  std::string processName;  // "com.x:remote"
  int32_t pid = 0;
  int32_t uid = -1;
  std::string processType;       // "activity", "service", "webview_service", ...
  std::string component;         // the one it was started for, without braces
  std::string componentPackage;  // its package; "" when the hosting name is no package/class
  bool isolated = false;         // an isolated uid: a sandbox that shares no app's data
  // What the system process passes: `package/activity/versionCode` for an activity, the package for
  // a process start.
  std::string flattened;
  std::string versionCode;  // "" for a process start
  VersionSource versionSource = VersionSource::Default;
};

struct MalformedLine {
  uint64_t line;
  std::string tag;
  std::string reason;
};

// A call whose time is before the call's before it (a log pasted grouped by tag).
struct ClockStep {
  uint64_t line;
  std::string from, to;  // the two times as written
};

// What a reading of the log found: the device's properties and version codes, as a bug report
// (or a capture's getprop and package dump lines) gave them, and how many calls of what. The
// calls themselves go to the reader's sink as they are read, so that a log of a million calls
// is played in the memory of one.
struct EventLog : DeviceFacts {
  uint64_t callCount = 0;
  // Per package, its activity calls: what the version codes are counted by.
  std::map<std::string, uint64_t> activityCalls;
  // The packages whose activity calls took the default version code, sorted.
  std::vector<std::string> unversioned;
  int64_t firstMicros = -1;  // the first timed call's time on the clock, -1 when none has one
  uint64_t activityManagerCalls = 0;  // activity calls under the activity manager's tags
  uint64_t lines = 0;
  std::map<std::string, uint64_t> malformed;  // per known tag, lines that could not be read
  std::vector<MalformedLine> firstMalformed;  // the first kMaxMalformedKept of them
  uint64_t beforeUsers = 0;                   // calls read in the layout before Android 4.2
  uint64_t stops = 0;
  uint64_t clockBacks = 0;                     // calls at a time before the call's before them
  std::vector<ClockStep> firstClockBacks;      // the first kMaxMalformedKept of them
  uint64_t frontChanges = 0;                   // front changes no resume is near
  std::vector<FrontChange> firstFrontChanges;  // the first kMaxFrontChangesKept, in order
  // Lines in a form of logcat's that names no tag (`raw`, `thread`), which cannot be read: the
  // first such form, and how many lines.
  std::string unreadForm;
  uint64_t unreadFormLines = 0;
  // Why reading stopped before the end (a bound below was reached), "" when it did not. What
  // was read before is kept, but nothing is played from a log read in part.
  std::string stopped;
};

constexpr size_t kMaxMalformedKept = 5;
// A line is cut at kMaxLineBytes; a cut line of a known tag counts as malformed.
// The most calls one session plays, and as many packages' version codes. A device's events
// buffer holds a few MB (tens of thousands of lines, a fraction of them calls) and a day's
// capture tens of thousands of calls; the calls are played as they are read, so this bounds
// the time of a session, and the packages its memory.
constexpr size_t kMaxCalls = 1000000;
// The most bytes of text read from one file or zip entry.
constexpr uint64_t kMaxEventBytes = kMaxReportBytes;

struct EventLogOptions {
  std::map<std::string, std::string> versionCodes;  // over the package dump's
  std::string defaultVersionCode = "0";             // for a package neither names
  ProcessPackage processPackage = ProcessPackage::ProcessName;
  size_t maxCalls = kMaxCalls;  // lower only in tests
  uint64_t maxBytes = kMaxEventBytes;
};

// Where a layout has its fields: each one's index, -1 when it has none.
struct FieldLayout {
  int fields = 0;       // how many; 0 for a layout the tag never had
  bool orMore = false;  // more may follow the ones read (an intent's URI holds commas)
  int user = -1;
  int component = -1;  // `package/class`
  int pid = -1, uid = -1;
  int process = -1;  // the process name
  int type = -1;     // what the process was started for: "activity", "service", ...
  int hosting = -1;  // the component it was started for
};

// What a known tag becomes. The one table of tags is in event_log.cpp; docs/replay.md gives
// the reason for each row.
struct TagRule {
  std::string tag;
  LibraryCallKind call;
  FieldLayout layout;  // from Android 4.2 on: the user first
  // The activity manager's layout before Android 4.2, without the user: one field fewer, and
  // exactly so, which tells the two apart.
  FieldLayout beforeUsers;
  // The activity manager's name of a window manager row (`am_` for `wm_`), as releases before
  // Android 11 logged the same event with the same fields.
  bool olderName = false;
  // A change of the front activity: no call of its own, it is only held against the resumes
  // near it.
  bool frontChange = false;
};
const std::vector<TagRule> &tagRules();

// Each call as it is read, in the log's order, its version code not yet settled (the package
// dump may come after the events: settleVersion() with a whole reading's facts).
using CallSink = std::function<void(LibraryCall &&call)>;

// The version code `call` passes, and its flattened string: `options`' for its package, else
// the package dump's in `facts`, else the default.
void settleVersion(LibraryCall &call, const EventLogOptions &options, const DeviceFacts &facts);
// Where a package's version code comes from, under the same rule.
VersionSource versionSource(const std::string &package, const EventLogOptions &options,
                            const DeviceFacts &facts);

// Push in any chunks; finish() ends the last line and lists the packages without a version
// code. Past a bound feed() takes nothing more and returns false, and finish()'s log says why
// in `stopped`.
class EventLogReader {
 public:
  explicit EventLogReader(EventLogOptions options = {}, CallSink sink = nullptr);
  bool feed(std::string_view bytes);
  bool stopped() const { return !log_.stopped.empty(); }
  EventLog finish();

 private:
  void takeLine(std::string_view raw, bool cut);
  void eventLine(std::string_view line, bool cut);
  // One line of a known tag: `number` is the line its tag is on.
  void knownLine(const TagRule &rule, std::string_view header, std::string_view message,
                 uint64_t number, bool cut);
  void malformed(const TagRule &rule, uint64_t number, const std::string &reason);
  void passYear(LibraryCall &call, bool yearless);
  void clock(LibraryCall &call);
  void heldLongHeader(std::string_view message, bool cut);

  EventLogOptions options_;
  CallSink sink_;
  EventLog log_;
  BugReportSections sections_;
  LineSplitter lines_;
  uint64_t bytes_ = 0;  // fed so far
  // A long form's header, whose fields are on the line after it.
  const TagRule *longRule_ = nullptr;
  std::string longHeader_;
  uint64_t longLine_ = 0;
  // The clock: the last call's time on it and as written, the backward steps so far, and a
  // year a form without one has passed into.
  int64_t lastClock_ = -1, clockShift_ = 0, yearShift_ = 0, lastYearlessDay_ = -1;
  std::string lastTime_;
  FrontChanges fronts_;
};

// A device's events log from a file (a capture, a bug report's text, or its zip's main text
// entry), streamed.
struct EventFile {
  // Empty when the file was read; else why not, in a user's words ("no such file", "a zip
  // without a main text entry (...)"). Either way nothing is played: exit status 2.
  std::string error;
  std::string entry;  // the zip entry read; "" for a text file
  EventLog log;
};
EventFile readEventFile(const std::string &path, const EventLogOptions &options = {},
                        const CallSink &sink = nullptr);

}  // namespace zangt::tool
