#include "replay/events/events_session.h"

#include <stdlib.h>

#include <algorithm>
#include <set>

#include "bugreport/line_text.h"
#include "cli/output.h"
#include "common/properties.h"
#include "probe/loaded_library.h"

namespace zangt::tool {
namespace {

// What a session has where the log names none of the device's properties: the library's log
// shown, the recording stub bound, a profile number for listed games, the rest unset.
struct PropertyDefault {
  const char *name;
  const char *value;
  const char *origin;
};
const PropertyDefault kDefaults[] = {
    {kDebugLogProperty, "1", "replay's default: the log lists no properties"},
    {kGamedModeProperty, "", "replay's default: the log lists no properties"},
    {kPerfLockLibraryProperty, kStubName,
     "replay's default, the recording stub: the log lists no properties"},
    {kGameProfileProperty, "1", "assumed: the log lists no properties"},
    {kColocateProperty, "", "replay's default: the log lists no properties"},
};

std::string describe(const SessionProperty &property) {
  return property.name + (property.value.empty() ? " unset" : "=" + property.value) + " (" +
         property.origin + ")";
}

std::string versionLine(const EventLog &log, const EventLogOptions &options) {
  uint64_t dumped = 0, given = 0, assumed = 0;
  for (const auto &[package, calls] : log.activityCalls) {
    VersionSource source = versionSource(package, options, log);
    dumped += source == VersionSource::PackageDump ? calls : 0;
    given += source == VersionSource::Override ? calls : 0;
    assumed += source == VersionSource::Default ? calls : 0;
  }
  return "version codes: " + counted(dumped, "call", "calls") + " from the package dump, " +
         std::to_string(given) + " from --version-code, " + std::to_string(assumed) + " assumed";
}

std::string malformedLine(const EventLog &log) {
  uint64_t count = 0;
  for (const auto &[tag, lines] : log.malformed) count += lines;
  std::string line = std::to_string(count) + " lines of the known tags could not be read";
  for (const MalformedLine &bad : log.firstMalformed) {
    line += (&bad == &log.firstMalformed.front() ? ": " : "; ") + std::string("line ") +
            std::to_string(bad.line) + " " + bad.tag + ", " + bad.reason;
  }
  return line + (count > log.firstMalformed.size() ? "; ..." : "");
}

// Where the log's clock goes back, the first few named.
std::string clockLine(const EventLog &log) {
  std::string line = "the log's clock goes back at " + counted(log.clockBacks, "call", "calls");
  for (const ClockStep &step : log.firstClockBacks) {
    line += (&step == &log.firstClockBacks.front() ? ": " : ", ") + std::string("line ") +
            std::to_string(step.line) + " (" + step.from + " to " + step.to + ")";
  }
  return line + (log.clockBacks > log.firstClockBacks.size() ? ", ..." : "") +
         "; played in the log's order, the trace holds each at the time of the call before it";
}

std::string frontChangeLine(const EventLog &log) {
  std::string line = counted(log.frontChanges, "front change", "front changes") +
                     " with no restart or resume of the same component within a second, of "
                     "which the library hears nothing";
  for (const FrontChange &change : log.firstFrontChanges) {
    line += (&change == &log.firstFrontChanges.front() ? ": " : ", ") + std::string("line ") +
            std::to_string(change.line) + " " + change.component +
            (change.user ? " (user " + std::to_string(change.user) + ")" : "");
  }
  return line + (log.frontChanges > log.firstFrontChanges.size() ? ", ..." : "");
}

// What the layout and the tags say of the release that logged them.
void releaseLines(const EventLog &log, std::vector<std::string> &lines) {
  if (log.beforeUsers) {
    lines.push_back(counted(log.beforeUsers, "call", "calls") +
                    " in the activity manager's layout before Android 4.2, which names no user "
                    "(each is user 0's)");
  }
  if (log.activityManagerCalls && !log.stops) {
    lines.push_back(
        "no stop in the log: releases before Android 7 log none (am_stop_activity "
        "came with it), so the library hears no stop from such a phone");
  }
}

std::vector<std::string> headerLines(const EventLog &log, const EventLogOptions &options,
                                     const std::vector<SessionProperty> &properties, bool daemon) {
  std::vector<std::string> lines;
  for (const SessionProperty &property : properties) {
    std::string line = describe(property);
    if (property.name == kPerfLockLibraryProperty && !property.value.empty() &&
        property.value != kStubName && property.value.find('/') == std::string::npos) {
      line += ": the recording stub stands in under that name";
    }
    lines.push_back(line);
  }
  lines.push_back(daemon ? "a game daemon listens (gamed mode is on)" : "no game daemon");
  lines.push_back(versionLine(log, options));
  if (!log.unversioned.empty()) {
    std::string names;
    for (const std::string &package : log.unversioned)
      names += (names.empty() ? "" : ", ") + package;
    lines.push_back("no version code for " + names + ": each such call is marked");
  }
  if (options.processPackage == ProcessPackage::Component) {
    lines.push_back(
        "process starts give the library the package of the component each was "
        "started for (--process-package component)");
  }
  releaseLines(log, lines);
  if (log.clockBacks) lines.push_back(clockLine(log));
  if (log.frontChanges) lines.push_back(frontChangeLine(log));
  if (!log.malformed.empty()) lines.push_back(malformedLine(log));
  if (!log.unreadForm.empty()) lines.push_back(unreadFormLine(log));
  // The log's own bytes (a property's value, a field a reason quotes) shown as text.
  for (std::string &line : lines) line = printable(line);
  return lines;
}

// A process start's fields, for its event's JSON.
Json::Value processFields(const LibraryCall &call) {
  Json::Value fields(Json::objectValue);
  fields["process"] = call.processName;
  fields["type"] = call.processType;
  fields["component"] = call.component;
  fields["componentPackage"] = call.componentPackage;
  fields["uid"] = call.uid;
  fields["isolated"] = call.isolated;
  return fields;
}

LogOrigin originOf(const LibraryCall &call) {
  LogOrigin origin;
  origin.line = call.line;
  origin.time = call.time;
  // The trace's clock, which never goes back.
  origin.micros = call.clockMicros;
  origin.clockBackFrom = call.clockBackFrom;
  if (call.kind == LibraryCallKind::ProcessStart) origin.process = processFields(call);
  origin.versionAssumed =
      call.kind != LibraryCallKind::ProcessStart && call.versionSource == VersionSource::Default;
  return origin;
}

}  // namespace

std::vector<SessionProperty> sessionProperties(const EventLog &log,
                                               const std::map<std::string, std::string> &set) {
  std::vector<SessionProperty> properties;
  for (const PropertyDefault &fallback : kDefaults) {
    SessionProperty property{fallback.name, fallback.value, fallback.origin};
    auto found = log.properties.find(fallback.name);
    if (auto given = set.find(fallback.name); given != set.end()) {
      property.value = given->second;
      property.origin = "set on the command line";
    } else if (found != log.properties.end()) {
      property.value = found->second.value;
      property.origin = "the device's, log line " + std::to_string(found->second.line);
    } else if (log.propertyList) {
      property.value = "";
      property.origin = "the device's: not among its system properties";
    }
    properties.push_back(property);
  }
  return properties;
}

EventsSession eventsSession(const EventFile &file, const EventsRequest &request) {
  EventsSession session;
  session.source = request.path + (file.entry.empty() ? "" : " (" + file.entry + ")");
  session.log = file.log;
  std::vector<SessionProperty> properties = sessionProperties(file.log, request.set);
  ScriptOptions &options = session.script;
  options.source = session.source;
  for (const SessionProperty &property : properties) {
    options.set[property.name] = property.value;
    options.setOrigins[property.name] = property.origin;
    if (property.name == kGamedModeProperty) options.daemon = atoi(property.value.c_str()) != 0;
  }
  session.header = headerLines(file.log, request.log, properties, options.daemon);
  return session;
}

std::string playEvents(const EventsSession &session, const EventsRequest &request,
                       const EventPlay &play) {
  ScriptWriter writer(session.log, session.script);
  for (const ScriptEvent &event : writer.opening()) play(event, nullptr);
  uint64_t calls = 0;
  EventFile again = readEventFile(request.path, request.log, [&](LibraryCall &&call) {
    settleVersion(call, request.log, session.log);
    LogOrigin origin = originOf(call);
    ++calls;
    for (const ScriptEvent &event : writer.call(call)) {
      play(event, event.kind == ScriptEventKind::Comment ? nullptr : &origin);
    }
  });
  if (!again.error.empty()) return again.error;
  if (calls != session.log.callCount) {
    return "changed while it was read: " + std::to_string(session.log.callCount) +
           " calls at first, " + std::to_string(calls) + " when played";
  }
  return "";
}

std::string unreadFormLine(const EventLog &log) {
  return counted(log.unreadFormLines, "line", "lines") + " in logcat's " + log.unreadForm +
         " form, which writes no tag, could not be read (capture with -v threadtime)";
}

std::string noKnownTags(const EventLog &log) {
  std::set<std::string> tags;
  for (const TagRule &rule : tagRules()) {
    if (!rule.olderName && !rule.frontChange) tags.insert(rule.tag);
  }
  std::string names;
  for (const std::string &tag : tags) names += (names.empty() ? "" : ", ") + tag;
  return "none of the tags the host's calls are read from (" + names +
         ", or their am_ names): nothing to play" +
         (log.unreadForm.empty() ? "" : "; " + unreadFormLine(log));
}

}  // namespace zangt::tool
