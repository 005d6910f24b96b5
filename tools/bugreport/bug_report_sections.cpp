/*
 * Sorts the lines of a bug report or plain capture by section and gathers device facts as they
 * pass, without keeping the text. Each line first goes through takeLine, which tracks the section
 * and hands the line to the property reader, the package reader or, in a capture, both. The
 * package reader is a small state machine over the open package block, so lines must come in
 * order. Blocks are settled by endPackage, which finish() calls for the last one. Reaching a limit
 * only fills stopped_; later lines are still taken, so the caller has to look at it.
 */
#include "bugreport/bug_report_sections.h"

#include <algorithm>
#include <iterator>

#include "bugreport/line_text.h"
#include "common/properties.h"

namespace zangt::tool {
namespace {

constexpr std::string_view kPackageMark = "Package [";
constexpr std::string_view kVersionCodeMark = "versionCode=";
constexpr std::string_view kUserMark = "User ";
// The leading blank keeps the mark from matching the tail of a longer key.
constexpr std::string_view kInstalledMark = " installed=";
// A device has a handful of users; a dump that names more for one package is no device's.
constexpr size_t kMaxUsers = 1000;
// dumpsys's closing line of a service's dump: "--------- 0.5s was the duration of dumpsys
// package, ending at: ...".
constexpr std::string_view kPackageDumpEnd = " was the duration of dumpsys package";

bool propertyOfInterest(std::string_view name) {
  return std::any_of(std::begin(kPropertiesRead), std::end(kPropertiesRead),
                     [&](const char *known) { return name == known; });
}

}  // namespace

bool sectionHeader(std::string_view line, std::string_view &name) {
  constexpr std::string_view kMark = "------ ";
  constexpr std::string_view kEnd = " ------";
  // The length test keeps the two marks from sharing characters, so the subtraction below cannot
  // wrap.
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

bool BugReportSections::takeLine(std::string_view line, uint64_t number, bool cut) {
  std::string_view name;
  if (!cut && sectionHeader(line, name)) {
    facts_.bugReport = true;
    section_ = name == kEventSection      ? Section::Events
               : name == kPropertySection ? Section::Properties
                                          : Section::Other;
    // A package block never reaches past its section, so it is settled before the new section's
    // lines come.
    endPackage();
    packageService_ = false;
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
  // Six is the length of "[]: []", the shortest line that fits.
  if (line.size() < 6 || line.front() != '[' || line.back() != ']' ||
      middle == std::string_view::npos) {
    return;
  }
  std::string_view name = line.substr(1, middle - 1);
  // Set before the name is filtered: any property line proves that a list was there, even if none
  // of its names is wanted.
  facts_.propertyList = true;
  if (!propertyOfInterest(name)) return;
  // For "[ro.x]: [15]" middle is 5 and the size 12, so the value is the 2 characters from index 9.
  // The emplace below keeps the first value of a repeated name.
  std::string_view value = line.substr(middle + 4, line.size() - middle - 5);
  facts_.properties.emplace(std::string(name), FoundValue{std::string(value), number});
}

void BugReportSections::packageLine(std::string_view line, uint64_t number) {
  std::string_view text = trimLeft(line);
  size_t indent = line.size() - text.size();
  if (startsWith(text, "DUMP OF SERVICE ")) {
    endPackage();
    packageService_ = endsWith(text, " package:");
    facts_.packageDump = facts_.packageDump || (packageService_ && section_ != Section::None);
    hiddenPackages_ = false;
    return;
  }
  // In a bug report, only the package manager's dump; a capture may be that dump alone.
  if (section_ != Section::None && !packageService_) return;
  if (packageService_ && text.find(kPackageDumpEnd) != std::string_view::npos) {
    endPackage();
    packageService_ = false;
    facts_.packageDumpEnded = true;
  } else if (text == "Packages:") {
    hiddenPackages_ = false;
    endPackage();
  } else if (text == "Hidden system packages:") {
    hiddenPackages_ = true;
    endPackage();
  } else if (startsWith(text, kPackageMark)) {
    endPackage();
    size_t close = text.find(']');
    std::string_view name = text.substr(
        kPackageMark.size(), close == std::string_view::npos ? 0 : close - kPackageMark.size());
    // An empty package_ means no block is open, so the lines of a hidden or ill-named package fall
    // through unread.
    package_ = hiddenPackages_ || !packageName(name) ? "" : std::string(name);
    packageIndent_ = indent;
  } else if (!package_.empty() && indent <= packageIndent_) {
    // Indentation bounds the block: a line no deeper than its "Package [" line, an empty one
    // included, closes it.
    endPackage();
  } else if (!package_.empty() && startsWith(text, kUserMark)) {
    userLine(text);
  } else if (!package_.empty() && startsWith(text, kVersionCodeMark)) {
    std::string_view value = text.substr(kVersionCodeMark.size());
    value = value.substr(0, value.find(' '));
    // At the limit a package already known still passes, and emplace leaves its first code in
    // place; only a new name stops the reading.
    if (allDigits(value) && facts_.versionCodes.size() >= maxPackages_ &&
        !facts_.versionCodes.count(package_)) {
      stopped_ = "version codes of more than " + std::to_string(maxPackages_) +
                 " packages, the most one session holds";
    } else if (allDigits(value)) {
      facts_.versionCodes.emplace(package_, FoundValue{std::string(value), number});
    }
  }
}

// "User 10: ceDataInode=4 installed=true hidden=false ...".
void BugReportSections::userLine(std::string_view text) {
  std::string_view rest = text.substr(kUserMark.size());
  size_t colon = rest.find(':');
  std::string_view number = rest.substr(0, colon);
  // Nine digits reach at most 999999999, which fits int32_t.
  if (colon == std::string_view::npos || !allDigits(number) || number.size() > 9) return;
  // Set before the installed state is read, so a package whose users all say installed=false is
  // not taken by endPackage for one that named no user.
  userLines_ = true;
  size_t mark = rest.find(kInstalledMark);
  if (mark == std::string_view::npos) return;
  if (!startsWith(rest.substr(mark + kInstalledMark.size()), "true")) return;
  if (facts_.installedFor.size() >= maxPackages_ && !facts_.installedFor.count(package_)) {
    stopped_ = "installed packages of more than " + std::to_string(maxPackages_) +
               ", the most one session holds";
    return;
  }
  std::vector<int32_t> &users = facts_.installedFor[package_];
  int32_t user = static_cast<int32_t>(std::stol(std::string(number)));
  // The search keeps the list ascending and finds repeats: 10 put into {0, 11} gives {0, 10, 11},
  // and a second 10 returns before the limit is tested.
  auto at = std::lower_bound(users.begin(), users.end(), user);
  if (at != users.end() && *at == user) return;
  if (users.size() >= kMaxUsers) {
    stopped_ = "more than " + std::to_string(kMaxUsers) + " users of " + package_ +
               ", more than any device has";
    return;
  }
  users.insert(at, user);
}

// A block that named no user still holds an installed package: for which users, the dump
// does not say.
void BugReportSections::endPackage() {
  // Without a version code the package gets no entry here; emplace leaves users found in an
  // earlier block untouched. With no block open the call changes no facts, so it may be repeated
  // freely.
  if (!package_.empty() && !userLines_ && facts_.versionCodes.count(package_))
    facts_.installedFor.emplace(package_, std::vector<int32_t>());
  package_.clear();
  userLines_ = false;
}

}  // namespace zangt::tool
