#include "replay/events/event_script.h"

#include <ctype.h>

#include <algorithm>
#include <iterator>

namespace zangt::tool {
namespace {

// `value` as one word of a script, or false when the syntax cannot hold it: a quoted word
// cannot hold a quote, and no word a NUL or a line break.
bool scriptWord(const std::string &value, std::string &word) {
  if (value.find_first_of(std::string("\n\0", 2)) != std::string::npos) return false;
  bool blank = std::any_of(value.begin(), value.end(),
                           [](char c) { return isspace(static_cast<unsigned char>(c)); });
  if (!value.empty() && !blank && value[0] != '"' && value[0] != '#') {
    word = value;
    return true;
  }
  if (value.find('"') != std::string::npos) return false;
  word = "\"" + value + "\"";
  return true;
}

// Comments are lines of their own: no control byte may end one early.
std::string commentText(std::string text) {
  for (char &c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::string origin(const LibraryCall &call) {
  std::string text = "log line " + std::to_string(call.line);
  if (!call.time.empty()) text += ", " + call.time;
  if (!call.clockBackFrom.empty())
    text += " (the clock goes back here from " + call.clockBackFrom + ")";
  text += ", " + call.tag;
  if (call.user != 0) text += ", user " + std::to_string(call.user);
  if (call.kind == LibraryCallKind::ProcessStart) {
    text += ", pid " + std::to_string(call.pid);
    if (call.processName != call.flattened) text += " (" + call.processName + ")";
    text += ", uid " + std::to_string(call.uid) + (call.isolated ? " (isolated)" : "") + ", " +
            call.processType + " " + (call.component.empty() ? "(no name)" : call.component);
  } else if (call.versionSource == VersionSource::Default) {
    text += ", no version code for " + call.package + ": " + call.versionCode + " assumed";
  }
  return commentText(text);
}

// Where the package a process start gives the library is not its component's: a comment above
// it.
std::string packageNote(const LibraryCall &call) {
  if (call.componentPackage.empty() || call.componentPackage == call.package) return "";
  if (call.flattened == call.componentPackage) {
    return "the library is given the component's package " + call.componentPackage + ", not " +
           call.package + " from the process name (--process-package component)";
  }
  return "the component's package is " + call.componentPackage + ", not " + call.package +
         ", which the library is given (--process-package component gives it the component's)";
}

// The header comments: where the calls are from, what they lack, what could not be read.
std::vector<std::string> headerLines(const EventLog &log, const ScriptOptions &options) {
  std::vector<std::string> lines;
  lines.push_back("# The host's calls in " + commentText(options.source) + ": " +
                  std::to_string(log.callCount) + " from " + std::to_string(log.lines) + " lines.");
  if (!log.unversioned.empty()) {
    std::string names;
    for (const std::string &package : log.unversioned)
      names += (names.empty() ? "" : ", ") + package;
    lines.push_back("# No version code for " + commentText(names) + ": each such call is marked.");
  }
  uint64_t malformed = 0;
  for (const auto &[tag, count] : log.malformed) malformed += count;
  if (malformed) {
    std::string line =
        "# " + std::to_string(malformed) + " lines of the known tags could not be read";
    for (const MalformedLine &bad : log.firstMalformed) {
      line += (&bad == &log.firstMalformed.front() ? ": " : "; ") + std::string("line ") +
              std::to_string(bad.line) + " " + bad.tag + " " + commentText(bad.reason);
    }
    lines.push_back(line + (malformed > log.firstMalformed.size() ? ", ..." : "."));
  }
  return lines;
}

// By LibraryCallKind.
constexpr ScriptEventKind kCallEvents[] = {ScriptEventKind::Start, ScriptEventKind::Resume,
                                           ScriptEventKind::Pause, ScriptEventKind::Stop,
                                           ScriptEventKind::ProcessStart};
static_assert(std::size(kCallEvents) == static_cast<size_t>(LibraryCallKind::Count),
              "an event for every library call");

}  // namespace

ScriptEventKind scriptEventKind(LibraryCallKind kind) {
  return kCallEvents[static_cast<size_t>(kind)];
}

ScriptEvent ScriptWriter::line(ScriptEventKind kind, std::string text,
                               std::vector<std::string> args) {
  // As a script's reader keeps a line.
  text.erase(text.find_last_not_of(" \t\r") + 1);
  return ScriptEvent{++line_, kind, std::move(text), std::move(args)};
}

std::vector<ScriptEvent> ScriptWriter::opening() {
  std::vector<ScriptEvent> events;
  for (std::string &text : headerLines(log_, options_)) {
    events.push_back(line(ScriptEventKind::Comment, std::move(text)));
  }
  std::map<std::string, std::string> properties;
  for (const auto &[name, found] : log_.properties) {
    properties[name] = "log line " + std::to_string(found.line);
  }
  for (const auto &[name, value] : options_.set) {
    auto origin = options_.setOrigins.find(name);
    properties[name] =
        origin != options_.setOrigins.end() ? origin->second : "set on the command line";
  }
  for (const auto &[name, from] : properties) {
    auto given = options_.set.find(name);
    std::string value =
        given != options_.set.end() ? given->second : log_.properties.at(name).value;
    std::string key, word;
    if (scriptWord(name, key) && scriptWord(value, word)) {
      events.push_back(line(ScriptEventKind::Set,
                            "set " + key + " " + word + "  # " + commentText(from), {name, value}));
    } else {
      events.push_back(line(
          ScriptEventKind::Comment,
          "# " + commentText(name) + ": a value a script cannot hold (" + commentText(from) + ")"));
    }
  }
  if (options_.daemon) {
    events.push_back(line(ScriptEventKind::Daemon, "daemon up", {"up"}));
    events.back().up = true;
  }
  events.push_back(line(ScriptEventKind::Init, "init"));
  return events;
}

std::vector<ScriptEvent> ScriptWriter::call(const LibraryCall &call) {
  std::string word;
  if (!scriptWord(call.flattened, word)) {
    return {
        line(ScriptEventKind::Comment, "# " + origin(call) + ": a string a script cannot hold")};
  }
  const ScriptEventKind kind = scriptEventKind(call.kind);
  std::string text = std::string(eventWord(kind)) + " " + word;
  if (call.kind != LibraryCallKind::ProcessStart) {
    return {line(kind, text + "  # " + origin(call), {call.flattened})};
  }
  std::vector<ScriptEvent> events;
  if (std::string note = packageNote(call); !note.empty()) {
    events.push_back(line(ScriptEventKind::Comment, "# " + commentText(note)));
  }
  // The log's pid on a task folder of its own: what the library reads of a process.
  const std::string pid = std::to_string(call.pid);
  events.push_back(
      line(kind, text + " task " + pid + "  # " + origin(call), {call.flattened, "task", pid}));
  events.back().task = true;
  events.back().pid = call.pid;
  return events;
}

}  // namespace zangt::tool
