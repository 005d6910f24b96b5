// The replay script: each line of text becomes an event, or an error with its line number.
// A pure function of the text; nothing is run here.
#pragma once

#include <string>
#include <vector>

namespace zangt::tool {

enum class Kind {
  Comment,
  Blank,
  Set,
  Unset,
  Init,
  Deinit,
  Dump,
  Start,
  Resume,
  Pause,
  Stop,
  ProcessStart,
  Scale,
  Network,
  Daemon
};

struct Event {
  int line;
  Kind kind;
  std::string text;  // the line as written, without its comment
  std::vector<std::string> args;
  bool nullString = false;
  bool nullFlags = false;
  long number = 0;  // flags, pid, thread count or scale type
  long second = 0;  // network's second integer
  bool spawn = false;
  bool up = false;
};

struct ScriptError {
  int line;
  std::string message;
};

struct Script {
  std::vector<Event> events;
  std::vector<ScriptError> errors;  // in line order; a script with any is not played
};

// Lines are numbered from 1.
Script parseScript(const std::string &text);

}  // namespace zangt::tool
