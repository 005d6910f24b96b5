// The library's log lines as the tool reads and prints them, captured as the tests capture them.
#pragma once

#include <string>
#include <string_view>

#include "sim/log_capture.h"

namespace zangt::tool {

using sim::LogLine;
// Every line logged since the last call, leaving none.
using sim::takeLog;

// A line's text without the trailing newline some messages carry.
std::string logText(const LogLine &line);
std::string_view logText(std::string_view text);
// "D", "I", "E", ... for a priority.
const char *priorityLetter(int priority);

}  // namespace zangt::tool
