// What a bug report's text says of the device besides its events: where each section opens,
// the system properties the library reads (`SYSTEM PROPERTIES`, or getprop's lines in a
// capture) and each package's versionCode from the package manager's dump. Lines in, facts out:
// any command that reads a bug report may use it; nothing here knows of events.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zangt::tool {

constexpr std::string_view kEventSection = "EVENT LOG";
constexpr std::string_view kPropertySection = "SYSTEM PROPERTIES";

// The section a bug report's `------ NAME (command) ------` line opens; false for any other
// line. dumpstate's closing `------ 0.2s was the duration of 'NAME' ------` opens "Other".
bool sectionHeader(std::string_view line, std::string_view &name);

struct FoundValue {
  std::string value;
  uint64_t line = 0;  // where the text gave it
};

struct DeviceFacts {
  // The system properties the library reads, as the property list gave them.
  std::map<std::string, FoundValue> properties;
  // Each package's versionCode from the package manager's dump; the first block of a package
  // wins, the factory versions of updated system packages are not read.
  std::map<std::string, FoundValue> versionCodes;
  bool bugReport = false;  // the text had a bug report's sections
  // The text listed the device's system properties: a property the library reads that it does
  // not list was unset.
  bool propertyList = false;
  // A bug report's package manager dump began, and ended with dumpsys's closing line (else it
  // was cut short).
  bool packageDump = false;
  bool packageDumpEnded = false;
  // The users each package of the dump is installed for, ascending ("User 10: ...
  // installed=true"); a package installed for none is not here, one whose block names no user
  // is here with none.
  std::map<std::string, std::vector<int32_t>> installedFor;
};

// Feed it every line of the text in order, without its line end, colour or trailing blanks.
class BugReportSections {
 public:
  explicit BugReportSections(size_t maxPackages) : maxPackages_(maxPackages) {}
  // Takes line `number` (from 1); a cut line opens no section. True when the line may be an
  // event: it opens no section and stands before any, or in the event log.
  bool takeLine(std::string_view line, uint64_t number, bool cut);
  // Why reading must stop (more packages than `maxPackages`), "" while it need not.
  const std::string &stopped() const { return stopped_; }
  // The facts, once the last line is taken.
  DeviceFacts &finish() {
    endPackage();
    return facts_;
  }

 private:
  enum class Section { None, Events, Properties, Other };
  void propertyLine(std::string_view line, uint64_t number);
  void packageLine(std::string_view line, uint64_t number);
  void userLine(std::string_view text);
  void endPackage();

  size_t maxPackages_;
  DeviceFacts facts_;
  std::string stopped_;
  Section section_ = Section::None;
  bool packageService_ = false;  // inside a bug report's package manager dump
  bool hiddenPackages_ = false;  // in its list of factory versions of updated system packages
  std::string package_;          // the `Package [NAME]` block a line is in
  size_t packageIndent_ = 0;
  bool userLines_ = false;  // the block named a user
};

}  // namespace zangt::tool
