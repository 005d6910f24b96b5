// A bug report as check, query and diff judge a catalog by it: the properties the library reads
// and the apps installed, per user, read in bounded memory (up to kMaxReportBytes of text,
// streamed). A report that cannot say them is refused, never guessed at.
#pragma once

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

// Every report of `paths`, in order; the first that cannot be read is said on stderr as
// "COMMAND: --device PATH: WHY", and a CommandStop ends the command with kExitRejected.
std::vector<DeviceReport> readDeviceReports(const std::vector<std::string> &paths,
                                            const char *command);

}  // namespace zangt::tool
