// The session's records as the tool reads and prints them: the library's log lines, captured as
// the tests capture them, and the calls into the performance-lock library as the stub recorded
// them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/log_capture.h"
#include "sim/perf_journal.h"

namespace zangt::tool {

using sim::LogLine;
// Every line logged since the last call, leaving none.
using sim::takeLog;

// A line's text without the trailing newline some messages carry.
std::string logText(const LogLine &line);
std::string_view logText(std::string_view text);
// The message is a line the library writes with `format`: it begins with the format's text
// before its first conversion.
bool loggedWith(std::string_view message, std::string_view format);
// "D", "I", "E", ... for a priority.
const char *priorityLetter(int priority);

using sim::PerfCall;

// The value a network request asked for: the second of the pair perf_lock_acq was given.
std::optional<int> networkRequestValue(const PerfCall &call);

}  // namespace zangt::tool
