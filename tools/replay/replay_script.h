// The replay script: each line of text becomes an event, or an error with its line number.
// A pure function of the text; nothing is run here.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace zangt::tool {

// The two kinds without a word come first; a table of the worded kinds has a row for each from
// Set on, as its static_asserts hold.
enum class ScriptEventKind {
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
  Daemon,
  Count
};

struct ScriptEvent {
  int line;
  ScriptEventKind kind;
  std::string text;  // the line as written, its comment included, without outer blanks
  std::vector<std::string> args;
  bool nullString = false;  // STRING is (null)
  // The integers an event takes, each by what it means. 64 bits on every target, so that the
  // 32-bit range checks hold on 32-bit builds too.
  int64_t flags = 0;  // start
  bool nullFlags = false;
  int64_t pid = 0;                              // process-start STRING pid|task PID
  int64_t threadCount = 0;                      // process-start STRING threads N
  bool spawn = false;                           // threads N: a child is spawned
  bool task = false;                            // task PID: its folders laid out, no spawn
  int64_t scaleType = 0;                        // scale
  int64_t networkFirst = 0, networkSecond = 0;  // network
  bool up = false;                              // daemon up
};

struct ScriptError {
  int line;
  std::string message;
};

struct Script {
  std::vector<ScriptEvent> events;
  std::vector<ScriptError> errors;  // in line order; a script with any is not played
};

// Lines are numbered from 1. `daemon up` while one is up and `daemon down` while none is are
// errors, so that the timeline never reports a listener that is not there.
Script parseScript(const std::string &text);

// The word that starts an event's line ("start", "process-start"); "comment" and "blank" for
// the lines without one.
const char *eventWord(ScriptEventKind kind);

}  // namespace zangt::tool
