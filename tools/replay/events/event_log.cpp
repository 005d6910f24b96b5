#include "replay/events/event_log.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "replay/events/event_lines.h"

namespace zangt::tool {
namespace {

// The window manager's tags since Android 10, and the process start. docs/replay.md says why
// each tag is the call it is, and why the others (wm_relaunch_activity, wm_new_intent, ...)
// are none.
const TagRule kTagRules[] = {
    {"wm_create_activity", HostCallKind::Start, 0, 3, -1, -1},
    {"wm_restart_activity", HostCallKind::Resume, 0, 3, -1, -1},
    {"wm_resume_activity", HostCallKind::Resume, 0, 3, -1, -1},
    {"wm_relaunch_resume_activity", HostCallKind::Resume, 0, 3, -1, -1},
    {"wm_pause_activity", HostCallKind::Pause, 0, 2, -1, -1},
    {"wm_stop_activity", HostCallKind::Stop, 0, 2, -1, -1},
    {"am_proc_start", HostCallKind::ProcessStart, 0, -1, 3, 1},
};

}  // namespace

const std::vector<TagRule> &tagRules() {
  // The activity manager logged the window manager's events under its own prefix before.
  static const std::vector<TagRule> rules = [] {
    std::vector<TagRule> all(std::begin(kTagRules), std::end(kTagRules));
    for (const TagRule &rule : kTagRules) {
      if (!startsWith(rule.tag, "wm_")) continue;
      TagRule older = rule;
      older.tag = "am_" + rule.tag.substr(3);
      older.olderName = true;
      all.push_back(older);
    }
    return all;
  }();
  return rules;
}

const char *hostCallWord(HostCallKind kind) {
  switch (kind) {
    case HostCallKind::Start:
      return "start";
    case HostCallKind::Resume:
      return "resume";
    case HostCallKind::Pause:
      return "pause";
    case HostCallKind::Stop:
      return "stop";
    case HostCallKind::ProcessStart:
      return "process-start";
  }
  return "?";
}

VersionSource versionSource(const std::string &package, const EventLogOptions &options,
                            const DeviceFacts &facts) {
  if (options.versionCodes.count(package)) return VersionSource::Override;
  if (facts.versionCodes.count(package)) return VersionSource::PackageDump;
  return VersionSource::Default;
}

void settleVersion(HostCall &call, const EventLogOptions &options, const DeviceFacts &facts) {
  if (call.kind == HostCallKind::ProcessStart) {
    call.flattened = call.package;
    return;
  }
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
  call.flattened = call.package + "/" + call.activity + "/" + call.versionCode;
}

EventLogReader::EventLogReader(EventLogOptions options, CallSink sink)
    : options_(std::move(options)), sink_(std::move(sink)), sections_(options_.maxCalls) {}

bool EventLogReader::feed(std::string_view bytes) {
  if (stopped()) return false;
  if (bytes.size() > options_.maxBytes - bytes_) {
    log_.stopped = "more than " + byteSize(options_.maxBytes) +
                   " of text, the most the tool reads of an events log";
    return false;
  }
  bytes_ += bytes.size();
  lines_.feed(
      bytes, [this](std::string_view line, bool cut) { takeLine(line, cut); },
      [this] { return !stopped(); });
  return !stopped();
}

EventLog EventLogReader::finish() {
  if (!stopped()) lines_.finish([this](std::string_view line, bool cut) { takeLine(line, cut); });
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
  std::string_view line = trimRight(withoutColour(raw, plain));
  if (sections_.takeLine(line, log_.lines, cut)) eventLine(line, cut);
  if (!sections_.stopped().empty()) log_.stopped = sections_.stopped();
}

namespace {

// The first `needed` comma-separated fields of `message`, or fewer when it has fewer: a later
// one (an intent's URI) may hold commas.
std::vector<std::string_view> leadingFields(std::string_view message, int needed) {
  std::vector<std::string_view> fields;
  for (size_t at = 0; static_cast<int>(fields.size()) < needed;) {
    size_t comma = message.find(',', at);
    fields.push_back(message.substr(at, comma == std::string_view::npos ? comma : comma - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return fields;
}

// Fills `call` from a line's fields as `rule` reads them; "" when they hold, else why not.
std::string fillCall(const TagRule &rule, const std::vector<std::string_view> &fields,
                     HostCall &call) {
  if (!parseInt32(fields[rule.user], false, call.user)) {
    return "user " + quoted(fields[rule.user]) + " is not an integer";
  }
  if (rule.component >= 0 && !readComponent(fields[rule.component], call)) {
    return "component " + quoted(fields[rule.component]) + " is not package/class";
  }
  if (rule.process >= 0) {
    std::string_view process = fields[rule.process];
    std::string_view package = process.substr(0, process.find(':'));
    if (!plainName(process) || !packageName(package)) {
      return "process name " + quoted(process) + " does not start with a package";
    }
    call.processName = std::string(process);
    call.package = std::string(package);
  }
  if (rule.pid >= 0 && !parseInt32(fields[rule.pid], true, call.pid)) {
    return "pid " + quoted(fields[rule.pid]) + " is not a positive integer";
  }
  return "";
}

}  // namespace

void EventLogReader::eventLine(std::string_view line, bool cut) {
  TaggedLine tagged = findTag(line);
  if (!tagged.rule) return;
  const TagRule &rule = *tagged.rule;
  auto malformed = [&](const std::string &reason) {
    ++log_.malformed[rule.tag];
    if (log_.firstMalformed.size() < kMaxMalformedKept) {
      log_.firstMalformed.push_back({log_.lines, rule.tag, reason});
    }
  };
  if (cut) return malformed("longer than " + std::to_string(kMaxLineBytes) + " bytes");
  std::string_view message = tagged.message;
  if (message.size() < 2 || message.front() != '[' || message.back() != ']') {
    return malformed("no [...] list of fields");
  }
  int needed = 1 + std::max({rule.user, rule.component, rule.process, rule.pid});
  std::vector<std::string_view> fields =
      leadingFields(message.substr(1, message.size() - 2), needed);
  if (static_cast<int>(fields.size()) < needed) {
    return malformed(std::to_string(fields.size()) + " fields, at least " + std::to_string(needed) +
                     " expected");
  }
  HostCall call;
  call.kind = rule.call;
  call.line = log_.lines;
  call.tag = rule.tag;
  LogTime time = headTime(tagged.header);
  call.time = time.text;
  call.timeMicros = time.micros;
  if (std::string reason = fillCall(rule, fields, call); !reason.empty()) return malformed(reason);
  if (log_.callCount >= options_.maxCalls) {
    log_.stopped = "more than " + std::to_string(options_.maxCalls) +
                   " of the host's calls, the most one session holds: cut the log to the part "
                   "to play";
    return;
  }
  ++log_.callCount;
  if (call.kind != HostCallKind::ProcessStart) ++log_.activityCalls[call.package];
  if (log_.firstMicros < 0) log_.firstMicros = call.timeMicros;
  if (sink_) sink_(std::move(call));
}

EventLog readEventLog(std::istream &in, const EventLogOptions &options, const CallSink &sink) {
  EventLogReader reader(options, sink);
  std::string buffer(64 * 1024, '\0');
  while (in) {
    in.read(&buffer[0], static_cast<std::streamsize>(buffer.size()));
    if (!reader.feed(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())))) break;
  }
  return reader.finish();
}

EventFile readEventFile(const std::string &path, const EventLogOptions &options,
                        const CallSink &sink) {
  EventLogReader reader(options, sink);
  ReportFile read = readReportFile(path, options.maxBytes, "an events log",
                                   [&](std::string_view bytes) { return reader.feed(bytes); });
  EventFile file{read.error, read.entry, reader.finish()};
  if (file.error.empty()) file.error = file.log.stopped;
  return file;
}

}  // namespace zangt::tool