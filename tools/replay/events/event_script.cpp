#include "replay/events/event_script.h"

#include <ctype.h>

#include <algorithm>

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

std::string origin(const HostCall &call) {
  std::string text = "log line " + std::to_string(call.line);
  if (!call.time.empty()) text += ", " + call.time;
  if (!call.clockBackFrom.empty())
    text += " (the clock goes back here from " + call.clockBackFrom + ")";
  text += ", " + call.tag;
  if (call.user != 0) text += ", user " + std::to_string(call.user);
  if (call.kind == HostCallKind::ProcessStart) {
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
std::string packageNote(const HostCall &call) {
  if (call.componentPackage.empty() || call.componentPackage == call.package) return "";
  if (call.flattened == call.componentPackage) {
    return "the library is given the component's package " + call.componentPackage + ", not " +
           call.package + " from the process name (--process-package component)";
  }
  return "the component's package is " + call.componentPackage + ", not " + call.package +
         ", which the library is given (--process-package component gives it the component's)";
}

// The script's text, its lines counted as they are added.
struct ScriptText {
  std::string text;
  int lines = 0;
  void add(const std::string &line) {
    text += line + "\n";
    ++lines;
  }
};

// The header comments: where the calls are from, what they lack, what could not be read.
void headerLines(const EventLog &log, const ScriptOptions &options, ScriptText &out) {
  out.add("# The host's calls in " + commentText(options.source) + ": " +
          std::to_string(log.calls.size()) + " from " + std::to_string(log.lines) + " lines.");
  if (!log.unversioned.empty()) {
    std::string names;
    for (const std::string &package : log.unversioned)
      names += (names.empty() ? "" : ", ") + package;
    out.add("# No version code for " + commentText(names) + ": each such call is marked.");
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
    out.add(line + (malformed > log.firstMalformed.size() ? ", ..." : "."));
  }
}

void propertyLines(const EventLog &log, const ScriptOptions &options, ScriptText &out) {
  std::map<std::string, std::string> properties;
  for (const auto &[name, found] : log.properties) {
    properties[name] = "log line " + std::to_string(found.line);
  }
  for (const auto &[name, value] : options.set) {
    auto origin = options.setOrigins.find(name);
    properties[name] =
        origin != options.setOrigins.end() ? origin->second : "set on the command line";
  }
  for (const auto &[name, from] : properties) {
    auto given = options.set.find(name);
    std::string value = given != options.set.end() ? given->second : log.properties.at(name).value;
    std::string key, word;
    if (scriptWord(name, key) && scriptWord(value, word)) {
      out.add("set " + key + " " + word + "  # " + commentText(from));
    } else {
      out.add("# " + commentText(name) + ": a value a script cannot hold (" + commentText(from) +
              ")");
    }
  }
}

}  // namespace

DerivedScript deriveScript(const EventLog &log, const ScriptOptions &options) {
  ScriptText out;
  headerLines(log, options, out);
  propertyLines(log, options, out);
  if (options.daemon) out.add("daemon up");
  out.add("init");
  DerivedScript derived;
  for (size_t i = 0; i < log.calls.size(); ++i) {
    const HostCall &call = log.calls[i];
    std::string word;
    if (!scriptWord(call.flattened, word)) {
      out.add("# " + origin(call) + ": a string a script cannot hold");
      continue;
    }
    std::string line = std::string(hostCallWord(call.kind)) + " " + word;
    // The log's pid on a task folder of its own: what the library reads of a process.
    if (call.kind == HostCallKind::ProcessStart) {
      if (std::string note = packageNote(call); !note.empty()) out.add("# " + commentText(note));
      line += " task " + std::to_string(call.pid);
    }
    out.add(line + "  # " + origin(call));
    derived.callAt[out.lines] = i;
  }
  derived.text = std::move(out.text);
  return derived;
}

std::string formatScript(const EventLog &log, const ScriptOptions &options) {
  return deriveScript(log, options).text;
}

}  // namespace zangt::tool
