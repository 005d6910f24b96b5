// A bug report as check, query and diff judge a catalog by it: the properties the library reads
// and the apps installed, per user, read in bounded memory (up to kMaxReportBytes of text,
// streamed). A report that cannot say them is refused, never guessed at.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bugreport/bug_report_sections.h"

namespace zangt::tool {

struct DeviceReport {
  std::string name;  // as findings name it: the path, and the zip entry read
  DeviceFacts facts;
};

// Reads the report at `path`; false with `error` (in a user's words) for an unreadable file,
// a text with no bug report's sections, a zip without a main entry, a package dump cut short,
// or more than kMaxReportBytes of text.
bool readDeviceReport(const std::string &path, DeviceReport &report, std::string &error);

// The values a session under the report's device takes for each of `names`: --set (`set`)
// first, then the report's property list; a property the list does not name was unset. Not
// known without a list, unless --set gives them all.
struct ReportSettings {
  bool known = true;
  std::map<std::string, std::optional<std::string>> values;  // nullopt: unset
  std::map<std::string, std::string> origins;                // "--set", "report line 12", ...
};
ReportSettings reportSettings(const DeviceReport &report,
                              const std::map<std::string, std::string> &set,
                              const std::vector<std::string> &names);

// "debug.enable.gamed=1", "sched.colocate.enable unset".
std::string settingText(const std::string &name, const std::optional<std::string> &value);
// "debug.enable.gamed=1 (report line 8); sys.games.gt.prof unset (not among its system
// properties)".
std::string settingsText(const ReportSettings &settings);

// "user 0", "users 0, 10", "users not listed" (a package block that names none).
std::string usersText(const std::vector<int32_t> &users);

// Every report of `paths`, in order; the first that cannot be read is said on stderr as
// "COMMAND: --device PATH: WHY", and a CommandStop ends the command with kExitRejected.
std::vector<DeviceReport> readDeviceReports(const std::vector<std::string> &paths,
                                            const char *command);

}  // namespace zangt::tool
