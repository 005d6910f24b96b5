// The property list and the package dump as the reader takes them: EventLogReader's lines of
// a bug report's sections other than the event log.
#include "replay/bug_report_sections.h"

#include <algorithm>
#include <iterator>

#include "common/properties.h"
#include "replay/event_lines.h"
#include "replay/event_log.h"

namespace zangt::tool {
namespace {

constexpr std::string_view kPackageMark = "Package [";
constexpr std::string_view kVersionCodeMark = "versionCode=";

bool propertyOfInterest(std::string_view name) {
  return std::any_of(std::begin(kPropertiesRead), std::end(kPropertiesRead),
                     [&](const char *known) { return name == known; });
}

}  // namespace

bool sectionHeader(std::string_view line, std::string_view &name) {
  constexpr std::string_view kMark = "------ ";
  constexpr std::string_view kEnd = " ------";
  // Mark and end are 7 characters each, so a header has at least 14. The 13 of "------ ------"
  // would match both by sharing the space, and the length below would wrap.
  if (line.size() < kMark.size() + kEnd.size() || !startsWith(line, kMark) ||
      !endsWith(line, kEnd)) {
    return false;
  }
  name = line.substr(kMark.size(), line.size() - kMark.size() - kEnd.size());
  // "EVENT LOG (logcat)" becomes "EVENT LOG"; without " (" find gives npos and the whole name
  // stays.
  name = name.substr(0, name.find(" ("));
  return true;
}

void EventLogReader::propertyLine(std::string_view line) {
  // getprop's `[name]: [value]`.
  size_t middle = line.find("]: [");
  // The shortest form is `[]: []`, 6 characters.
  if (line.size() < 6 || line.front() != '[' || line.back() != ']' ||
      middle == std::string_view::npos) {
    return;
  }
  std::string_view name = line.substr(1, middle - 1);
  // Set by any well-formed line, even one whose property is not wanted: it records that a list was
  // there.
  log_.propertyList = true;
  if (!propertyOfInterest(name)) return;
  // In `[a]: [b]` middle is 2 and the size 8, so the value starts at 6 and is 8 - 2 - 5 = 1 long.
  std::string_view value = line.substr(middle + 4, line.size() - middle - 5);
  log_.properties.emplace(std::string(name), FoundValue{std::string(value), log_.lines});
}

// Keeps its place between lines in package_, packageIndent_ and the two flags. A version code goes
// to the last package opened, as long as the lines stay indented deeper than its heading.
void EventLogReader::packageLine(std::string_view line) {
  std::string_view text = trimLeft(line);
  size_t indent = line.size() - text.size();
  if (startsWith(text, "DUMP OF SERVICE ")) {
    packageService_ = endsWith(text, " package:");
    hiddenPackages_ = false;
    package_.clear();
    return;
  }
  // In a bug report, only the package manager's dump; a capture may be that dump alone.
  if (section_ != Section::None && !packageService_) return;
  if (text == "Packages:") {
    hiddenPackages_ = false;
    package_.clear();
  } else if (text == "Hidden system packages:") {
    hiddenPackages_ = true;
    package_.clear();
  } else if (startsWith(text, kPackageMark)) {
    size_t close = text.find(']');
    std::string_view name = text.substr(
        kPackageMark.size(), close == std::string_view::npos ? 0 : close - kPackageMark.size());
    // Hidden packages, and names that are malformed or lack the closing bracket, leave package_
    // empty, so the version codes under them are passed over.
    package_ = hiddenPackages_ || !packageName(name) ? "" : std::string(name);
    packageIndent_ = indent;
  } else if (!package_.empty() && indent <= packageIndent_) {
    // A line no deeper than the heading ends the package: after a heading at indent 2, a line at 4
    // belongs to it and one at 2 does not.
    package_.clear();
  } else if (!package_.empty() && startsWith(text, kVersionCodeMark)) {
    std::string_view value = text.substr(kVersionCodeMark.size());
    value = value.substr(0, value.find(' '));
    // At the limit only a new package stops the reading; one already held takes no more room.
    if (allDigits(value) && log_.versionCodes.size() >= options_.maxCalls &&
        !log_.versionCodes.count(package_)) {
      log_.stopped = "version codes of more than " + std::to_string(options_.maxCalls) +
                     " packages, the most one session holds";
    } else if (allDigits(value)) {
      log_.versionCodes.emplace(package_, FoundValue{std::string(value), log_.lines});
    }
  }
}

}  // namespace zangt::tool
