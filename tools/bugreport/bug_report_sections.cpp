#include "bugreport/bug_report_sections.h"

#include <algorithm>
#include <iterator>

#include "bugreport/line_text.h"
#include "common/properties.h"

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
  if (line.size() < kMark.size() + kEnd.size() || !startsWith(line, kMark) ||
      !endsWith(line, kEnd)) {
    return false;
  }
  name = line.substr(kMark.size(), line.size() - kMark.size() - kEnd.size());
  name = name.substr(0, name.find(" ("));
  return true;
}

bool BugReportSections::takeLine(std::string_view line, uint64_t number, bool cut) {
  std::string_view name;
  if (!cut && sectionHeader(line, name)) {
    facts_.bugReport = true;
    section_ = name == kEventSection      ? Section::Events
               : name == kPropertySection ? Section::Properties
                                          : Section::Other;
    packageService_ = false;
    package_.clear();
    facts_.propertyList = facts_.propertyList || section_ == Section::Properties;
    return false;
  }
  // Before any section the text is a capture: every kind of line is taken.
  if (section_ == Section::None || section_ == Section::Properties) propertyLine(line, number);
  if (section_ == Section::None || section_ == Section::Other) packageLine(line, number);
  return section_ == Section::None || section_ == Section::Events;
}

void BugReportSections::propertyLine(std::string_view line, uint64_t number) {
  // getprop's `[name]: [value]`.
  size_t middle = line.find("]: [");
  if (line.size() < 6 || line.front() != '[' || line.back() != ']' ||
      middle == std::string_view::npos) {
    return;
  }
  std::string_view name = line.substr(1, middle - 1);
  facts_.propertyList = true;
  if (!propertyOfInterest(name)) return;
  std::string_view value = line.substr(middle + 4, line.size() - middle - 5);
  facts_.properties.emplace(std::string(name), FoundValue{std::string(value), number});
}

void BugReportSections::packageLine(std::string_view line, uint64_t number) {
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
    package_ = hiddenPackages_ || !packageName(name) ? "" : std::string(name);
    packageIndent_ = indent;
  } else if (!package_.empty() && indent <= packageIndent_) {
    package_.clear();
  } else if (!package_.empty() && startsWith(text, kVersionCodeMark)) {
    std::string_view value = text.substr(kVersionCodeMark.size());
    value = value.substr(0, value.find(' '));
    if (allDigits(value) && facts_.versionCodes.size() >= maxPackages_ &&
        !facts_.versionCodes.count(package_)) {
      stopped_ = "version codes of more than " + std::to_string(maxPackages_) +
                 " packages, the most one session holds";
    } else if (allDigits(value)) {
      facts_.versionCodes.emplace(package_, FoundValue{std::string(value), number});
    }
  }
}

}  // namespace zangt::tool
