// The parts of a bug report's text the events reader reads besides the event log: where each
// section opens, the system property list and the package manager's dump of version codes.
#pragma once

#include <string_view>

namespace zangt::tool {

constexpr std::string_view kEventSection = "EVENT LOG";
constexpr std::string_view kPropertySection = "SYSTEM PROPERTIES";

// The section a bug report's `------ NAME (command) ------` line opens; false for any other
// line. dumpstate's closing `------ 0.2s was the duration of 'NAME' ------` opens "Other".
bool sectionHeader(std::string_view line, std::string_view &name);

}  // namespace zangt::tool
