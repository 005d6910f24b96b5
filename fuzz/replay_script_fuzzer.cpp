// The bytes are a replay script. The parser must never crash, and what it gives back must be
// what the player relies on: lines numbered in order within the text, an event's string
// argument present wherever the player reads it, and one game daemon at a time.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "replay/replay_script.h"

using namespace zangt::tool;

namespace {

void check(bool holds) {
  if (!holds) abort();
}

bool readsString(ScriptEventKind kind) {
  switch (kind) {
    case ScriptEventKind::Start:
    case ScriptEventKind::Resume:
    case ScriptEventKind::Pause:
    case ScriptEventKind::Stop:
    case ScriptEventKind::ProcessStart:
    case ScriptEventKind::Scale:
    case ScriptEventKind::Network:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const Script script = parseScript(text);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) +
                    (text.empty() || text.back() == '\n' ? 0 : 1);
  int previous = 0;
  for (const ScriptError &error : script.errors) {
    check(error.line >= 1 && error.line <= lines && error.line >= previous);
    check(!error.message.empty());
    previous = error.line;
  }
  previous = 0;
  bool daemonUp = false;
  for (const ScriptEvent &event : script.events) {
    check(event.line > previous && event.line <= lines);
    previous = event.line;
    check(event.text.find('\n') == std::string::npos && event.text.find('\0') == std::string::npos);
    if (readsString(event.kind)) check(!event.args.empty());
    if (event.kind == ScriptEventKind::Set) check(event.args.size() == 2);
    if (event.kind == ScriptEventKind::Unset) check(event.args.size() == 1);
    if (event.kind == ScriptEventKind::ProcessStart && event.spawn) {
      check(event.threadCount >= 1 && event.threadCount <= 256);
    }
    if (event.kind == ScriptEventKind::Daemon) {
      check(event.up != daemonUp);
      daemonUp = event.up;
    }
  }
  return 0;
}
