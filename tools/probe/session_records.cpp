/*
 * Reads single captured log lines and recorded calls for printing and matching, keeping no state
 * between calls.
 */
#include "probe/session_records.h"

namespace zangt::tool {

std::string logText(const LogLine &line) { return std::string(logText(line.text)); }

std::string_view logText(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

bool loggedWith(std::string_view message, std::string_view format) {
  // Without a '%', find gives npos and the whole format is the head; a message shorter than the
  // head compares unequal.
  std::string_view head = format.substr(0, format.find('%'));
  return message.substr(0, head.size()) == head;
}

const char *priorityLetter(int priority) {
  static const char *const kLetters[] = {"?", "V", "V", "D", "I", "W", "E", "F", "S"};
  return priority >= 0 && priority <= 8 ? kLetters[priority] : "?";
}

std::optional<int> networkRequestValue(const PerfCall &call) {
  if (call.function != "perf_lock_acq" || call.list.size() != 2) return std::nullopt;
  return call.list[1];
}

}  // namespace zangt::tool
