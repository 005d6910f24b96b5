/*
 * Reads a log pushed in chunks and hands each call to a sink. feed() splits the bytes into lines,
 * takeLine() strips colour and lets the section reader pick the event lines, eventLine() finds the
 * tag, and knownLine() builds the call, puts it on a clock that does not go back and counts it. A
 * non-empty `stopped` in the log ends the reading from wherever it is set. finish() must come
 * last, as it moves the log out; version codes are settled after that, when the device's facts are
 * complete.
 */
#include "replay/events/event_log.h"

#include <iterator>
#include <utility>

#include "replay/events/event_fields.h"
#include "replay/events/event_lines.h"

namespace zangt::tool {
namespace {

constexpr int64_t kDayMicros = 86400 * int64_t{1000000};

// The window manager's tags since Android 11, and the process start. docs/replay.md says why
// each tag is the call it is, and why the others (wm_relaunch_activity, wm_new_intent, ...)
// are none. Each layout names where its fields are: user, component, pid, uid, process name,
// type, hosting component.
const TagRule kTagRules[] = {
    {"wm_create_activity", LibraryCallKind::Start, {8, true, 0, 3}, {}},
    {"wm_restart_activity", LibraryCallKind::Resume, {4, true, 0, 3}, {}},
    {"wm_resume_activity", LibraryCallKind::Resume, {4, true, 0, 3}, {}},
    {"wm_relaunch_resume_activity", LibraryCallKind::Resume, {4, true, 0, 3}, {}},
    {"wm_pause_activity", LibraryCallKind::Pause, {3, true, 0, 2}, {}},
    {"wm_stop_activity", LibraryCallKind::Stop, {3, true, 0, 2}, {}},
    {"am_proc_start", LibraryCallKind::ProcessStart, {6, false, 0, -1, 1, 2, 3, 4, 5}, {}},
    {"wm_set_resumed_activity", LibraryCallKind::Resume, {3, true, 0, 1}, {}, false, true},
};

// The activity manager's tags that came after Android 4.2 and so never lacked the user.
bool sinceUsers(const std::string &tag) {
  return tag == "am_stop_activity" || tag == "am_set_resumed_activity";
}

// The layout before Android 4.2: the same without the user, one field fewer, exactly.
FieldLayout withoutUser(const FieldLayout &layout) {
  FieldLayout older;
  older.fields = layout.fields - 1;
  // Every index after the user moves down by one, while 0 and the absent -1 stay: the create row
  // goes from 8 fields with the component at 3 to 7 with it at 2. `user` and `orMore` keep their
  // defaults, -1 and false.
  for (auto [from, to] : {std::pair{&layout.component, &older.component},
                          {&layout.pid, &older.pid},
                          {&layout.uid, &older.uid},
                          {&layout.process, &older.process},
                          {&layout.type, &older.type},
                          {&layout.hosting, &older.hosting}}) {
    *to = *from - (*from > 0);
  }
  return older;
}

}  // namespace

// Built on the first call and not changed afterwards, so pointers to its rows, such as ruleFor()'s
// results and `longRule_`, stay valid.
const std::vector<TagRule> &tagRules() {
  // The activity manager logged the window manager's events under its own prefix before, and
  // before Android 4.2 without the user.
  static const std::vector<TagRule> rules = [] {
    std::vector<TagRule> all(std::begin(kTagRules), std::end(kTagRules));
    for (const TagRule &rule : kTagRules) {
      if (!startsWith(rule.tag, "wm_")) continue;
      TagRule older = rule;
      // `wm_pause_activity` becomes `am_pause_activity`; call kind, layout and the front change
      // mark are copied along.
      older.tag = "am_" + rule.tag.substr(3);
      older.olderName = true;
      all.push_back(older);
    }
    // A second pass, so that it reaches the rows just added as well as am_proc_start. A row passed
    // over keeps a `beforeUsers` of 0 fields, which stands for no such layout.
    for (TagRule &rule : all) {
      if (startsWith(rule.tag, "am_") && !sinceUsers(rule.tag))
        rule.beforeUsers = withoutUser(rule.layout);
    }
    return all;
  }();
  return rules;
}

VersionSource versionSource(const std::string &package, const EventLogOptions &options,
                            const DeviceFacts &facts) {
  if (options.versionCodes.count(package)) return VersionSource::Override;
  if (facts.versionCodes.count(package)) return VersionSource::PackageDump;
  return VersionSource::Default;
}

void settleVersion(LibraryCall &call, const EventLogOptions &options, const DeviceFacts &facts) {
  if (call.kind == LibraryCallKind::ProcessStart) {
    // The component's package is used only if the hosting name gave one; otherwise the start falls
    // back to `package`.
    bool component =
        options.processPackage == ProcessPackage::Component && !call.componentPackage.empty();
    call.flattened = component ? call.componentPackage : call.package;
    return;
  }
  // Each at() below reads the map in which versionSource() has just found the package.
  call.versionSource = versionSource(call.package, options, facts);
  switch (call.versionSource) {
    case VersionSource::Override:
      call.versionCode = options.versionCodes.at(call.package);
      break;
    case VersionSource::PackageDump:
      call.versionCode = facts.versionCodes.at(call.package).value;
      break;
    case VersionSource::Default:
      call.versionCode = options.defaultVersionCode;
      break;
  }
  // For example `com.x/com.x.Main/0` under the default version code.
  call.flattened = call.package + "/" + call.activity + "/" + call.versionCode;
}

// `sections_` takes its bound from `options_`, which is declared, and so initialised, before it.
EventLogReader::EventLogReader(EventLogOptions options, CallSink sink)
    : options_(std::move(options)), sink_(std::move(sink)), sections_(options_.maxCalls) {}

bool EventLogReader::feed(std::string_view bytes) {
  if (stopped()) return false;
  // `bytes_` never exceeds the bound, so the subtraction cannot wrap. A chunk that does not fit is
  // refused whole: with 90 of 100 bytes fed, 10 more pass and 11 do not.
  if (bytes.size() > options_.maxBytes - bytes_) {
    log_.stopped = "more than " + byteSize(options_.maxBytes) +
                   " of text, the most the tool reads of an events log";
    return false;
  }
  bytes_ += bytes.size();
  // The second callback lets the splitter ask whether to go on, since a line in the middle of a
  // chunk may set `stopped`.
  lines_.feed(
      bytes, [this](std::string_view line, bool cut) { takeLine(line, cut); },
      [this] { return !stopped(); });
  return !stopped();
}

EventLog EventLogReader::finish() {
  if (!stopped()) lines_.finish([this](std::string_view line, bool cut) { takeLine(line, cut); });
  // A long header on the last line has no line after it and is handed on without fields.
  if (!stopped() && longRule_) heldLongHeader("", false);
  fronts_.finish();
  log_.frontChanges = fronts_.count();
  log_.firstFrontChanges = fronts_.first();
  // Only the DeviceFacts part of the log is replaced, the counts stay. It must precede the loop
  // below, which looks the packages up in these facts.
  static_cast<DeviceFacts &>(log_) = std::move(sections_.finish());
  for (const auto &[package, calls] : log_.activityCalls) {
    if (versionSource(package, options_, log_) == VersionSource::Default) {
      log_.unversioned.push_back(package);
    }
  }
  return std::move(log_);
}

void EventLogReader::takeLine(std::string_view raw, bool cut) {
  ++log_.lines;
  std::string plain;
  // The view may point into `plain`, which therefore lives until the end of this method.
  std::string_view line = trimRight(withoutColour(raw, plain));
  bool event = sections_.takeLine(line, log_.lines, cut);
  // A held header takes the very next line. If that line is no event, the header is closed without
  // fields first, so it cannot claim a later one.
  if (longRule_ && event) {
    heldLongHeader(line, cut);
  } else {
    if (longRule_) heldLongHeader("", false);
    if (event) eventLine(line, cut);
  }
  if (!sections_.stopped().empty()) log_.stopped = sections_.stopped();
}

void EventLogReader::malformed(const TagRule &rule, uint64_t number, const std::string &reason) {
  // Every bad line is counted under its tag, but only the first few are kept, which bounds the
  // memory.
  ++log_.malformed[rule.tag];
  if (log_.firstMalformed.size() < kMaxMalformedKept) {
    log_.firstMalformed.push_back({number, rule.tag, reason});
  }
}

void EventLogReader::eventLine(std::string_view line, bool cut) {
  TaggedLine tagged = findTag(line);
  if (!tagged.rule) tagged = findProcessFormTag(line);
  if (tagged.rule) return knownLine(*tagged.rule, tagged.header, tagged.message, log_.lines, cut);
  if (TaggedLine header = findLongHeader(line); header.rule) {
    longRule_ = header.rule;
    // Copied, because the view belongs to a line that is gone when the fields arrive. The line
    // number is kept too, so that the call is reported at its tag.
    longHeader_ = std::string(header.header);
    longLine_ = log_.lines;
    return;
  }
  if (std::string_view form = taglessForm(line); !form.empty()) {
    if (log_.unreadForm.empty()) log_.unreadForm = std::string(form);
    ++log_.unreadFormLines;
  }
}

// The line after a long form's header: its fields, or none when it is blank or a header.
void EventLogReader::heldLongHeader(std::string_view line, bool cut) {
  const TagRule &rule = *longRule_;
  // Cleared before eventLine() runs below, which may set it again for a new header.
  longRule_ = nullptr;
  bool header = startsWith(line, "[ ") && endsWith(line, " ]");
  // Must run before eventLine(), which may overwrite `longHeader_`. When the line is itself a
  // header, `cut` describes that one and not the held call.
  knownLine(rule, longHeader_, header ? "" : line, longLine_, cut && !header);
  if (header) eventLine(line, cut);
}

void EventLogReader::knownLine(const TagRule &rule, std::string_view header,
                               std::string_view message, uint64_t number, bool cut) {
  if (cut) {
    return malformed(rule, number, "longer than " + std::to_string(kMaxLineBytes) + " bytes");
  }
  LibraryCall call;
  call.kind = rule.call;
  call.line = number;
  call.tag = rule.tag;
  std::string component;
  if (std::string reason = readFields(rule, message, call, component); !reason.empty()) {
    return malformed(rule, number, reason);
  }
  LogTime time = headTime(header);
  call.time = time.text;
  call.timeMicros = time.micros;
  // Comes before `seen` is made, so that front changes and resumes are compared with the year
  // shift included.
  passYear(call, time.yearless);
  SeenActivity seen{number, call.timeMicros, call.user, call.package, call.activity};
  // A front change ends here: it does not move the clock, is not counted as a call and does not
  // reach the sink.
  if (rule.frontChange)
    return fronts_.changed(seen, {number, call.time, rule.tag, call.user, component});
  if (call.kind == LibraryCallKind::Resume) fronts_.resumed(seen);
  clock(call);
  // Exactly `maxCalls` calls are let through; the next one stops the reading and is not passed on.
  if (log_.callCount >= options_.maxCalls) {
    log_.stopped = "more than " + std::to_string(options_.maxCalls) +
                   " of the host's calls, the most one session holds: cut the log to the part "
                   "to play";
    return;
  }
  ++log_.callCount;
  log_.beforeUsers += call.beforeUsers;
  log_.stops += call.kind == LibraryCallKind::Stop;
  if (call.kind != LibraryCallKind::ProcessStart) {
    ++log_.activityCalls[call.package];
    log_.activityManagerCalls += startsWith(call.tag, "am_");
  }
  // Calls without a time have -1 here, so the field waits for the first timed one.
  if (log_.firstMicros < 0) log_.firstMicros = call.clockMicros;
  if (sink_) sink_(std::move(call));
}

// A form without a year passes into the next one from December to January.
void EventLogReader::passYear(LibraryCall &call, bool yearless) {
  if (call.timeMicros < 0 || !yearless) return;
  int64_t day = call.timeMicros / kDayMicros;
  // Days count from 0 in 1970, so 334 is 1 December and below 31 is January. After 12-31, day 364,
  // a 01-01 is day 0 and is moved to 365, one day later.
  if (lastYearlessDay_ >= 334 && day < 31) yearShift_ += 365 * kDayMicros;
  // The day is stored without the shift, so that the next change of year is recognised too.
  lastYearlessDay_ = day;
  call.timeMicros += yearShift_;
}

// A call before the one before it is a step back: held at that one's time, the spacing after
// it kept.
void EventLogReader::clock(LibraryCall &call) {
  // A call without a time leaves the clock as it is and keeps `clockMicros` at -1.
  if (call.timeMicros < 0) return;
  int64_t at = call.timeMicros + clockShift_;
  if (lastClock_ >= 0 && at < lastClock_) {
    call.clockBackFrom = lastTime_;
    ++log_.clockBacks;
    if (log_.firstClockBacks.size() < kMaxMalformedKept) {
      log_.firstClockBacks.push_back({call.line, lastTime_, call.time});
    }
    // With calls at 10, 7 and 9 seconds, the second is held at 10 and the shift grows by 3, so the
    // third lands on 12, still 2 after the second.
    clockShift_ += lastClock_ - at;
    at = lastClock_;
  }
  call.clockMicros = lastClock_ = at;
  lastTime_ = call.time;
}

EventFile readEventFile(const std::string &path, const EventLogOptions &options,
                        const CallSink &sink) {
  EventLogReader reader(options, sink);
  ReportFile read = readReportFile(path, options.maxBytes, "an events log",
                                   [&](std::string_view bytes) { return reader.feed(bytes); });
  EventFile file{read.error, read.entry, reader.finish()};
  // A bound reached by the reader becomes the file's error, unless reading the file already gave
  // one.
  if (file.error.empty()) file.error = file.log.stopped;
  return file;
}

}  // namespace zangt::tool
