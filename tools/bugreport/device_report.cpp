/*
 * Streams a bug report into facts about one device, then answers questions about its properties
 * and users from them. In readDeviceReport, readReportFile hands over chunks, LineSplitter makes
 * lines of them and BugReportSections gathers the facts, with the shared string stopped ending the
 * flow. reportSettings looks names up in those facts, and settingsText prints the values with
 * their origins. readDeviceReports reads a list of paths and throws at the first failure.
 */
#include "bugreport/device_report.h"

#include <stdio.h>

#include "bugreport/line_text.h"
#include "bugreport/report_file.h"
#include "bugreport/report_lines.h"
#include "cli/command_line.h"
#include "cli/output.h"

namespace zangt::tool {
namespace {

// A device has some hundreds of packages; a dump of more is no device's.
constexpr size_t kMaxPackages = 1000000;

}  // namespace

bool readDeviceReport(const std::string &path, DeviceReport &report, std::string &error) {
  BugReportSections sections(kMaxPackages);
  LineSplitter lines;
  uint64_t bytes = 0, number = 0;
  std::string stopped;
  auto take = [&](std::string_view line, bool cut) {
    sections.takeLine(trimRight(line), ++number, cut);
    if (!sections.stopped().empty()) stopped = sections.stopped();
  };
  ReportFile file =
      readReportFile(path, kMaxReportBytes, "a bug report", [&](std::string_view chunk) {
        // Since bytes never passes kMaxReportBytes, the subtraction cannot wrap. The count is of
        // text fed, so it also holds for a zip entry that unpacks to more than it declares.
        if (chunk.size() > kMaxReportBytes - bytes) {
          stopped = "more than " + byteSize(kMaxReportBytes) +
                    " of text, the most the tool reads of a bug report";
          return false;
        }
        bytes += chunk.size();
        // The splitter asks before each line, so lines after a stop in the same chunk are not
        // taken, and the returned false ends the file reading.
        lines.feed(chunk, take, [&] { return stopped.empty(); });
        return stopped.empty();
      });
  if (stopped.empty()) lines.finish(take);
  report.name = path + (file.entry.empty() ? "" : " (" + file.entry + ")");
  report.facts = std::move(sections.finish());
  const DeviceFacts &facts = report.facts;
  // The first cause wins: a file that failed to read, or was stopped early, would otherwise be
  // called no bug report just because its sections never arrived.
  error = !file.error.empty() ? file.error
          : !stopped.empty()  ? stopped
          : !facts.bugReport
              ? "not a bug report: no section of one (------ NAME (command) ------) in it"
          : facts.packageDump && !facts.packageDumpEnded
              ? "the package manager's dump is cut short (no closing \"was the duration of "
                "dumpsys package\" line): which apps are installed is not known"
              : "";
  return error.empty();
}

ReportSettings reportSettings(const DeviceReport &report,
                              const std::map<std::string, std::string> &set,
                              const std::vector<std::string> &names) {
  ReportSettings settings;
  const DeviceFacts &facts = report.facts;
  for (const std::string &name : names) {
    std::optional<std::string> value;
    if (auto given = set.find(name); given != set.end()) {
      value = given->second;
      settings.origins[name] = "--set";
    } else if (auto found = facts.properties.find(name); found != facts.properties.end()) {
      value = found->second.value;
      settings.origins[name] = "report line " + std::to_string(found->second.line);
    } else if (facts.propertyList) {
      settings.origins[name] = "not among its system properties";
    } else {
      // With neither --set nor a property list the value cannot be told. The name gets no entry at
      // all, which keeps it apart from a nullopt entry, meaning unset.
      settings.known = false;
      continue;
    }
    // An empty value counts as unset, from --set as well as from the report. The origin was stored
    // above, so settingsText finds one for each value.
    if (value && value->empty()) value.reset();
    settings.values[name] = value;
  }
  return settings;
}

std::string usersText(const std::vector<int32_t> &users) {
  if (users.empty()) return "users not listed";
  std::string text = users.size() == 1 ? "user " : "users ";
  for (size_t k = 0; k < users.size(); ++k) text += (k ? ", " : "") + std::to_string(users[k]);
  return text;
}

std::string settingText(const std::string &name, const std::optional<std::string> &value) {
  return name + (value ? "=" + *value : " unset");
}

std::string settingsText(const ReportSettings &settings) {
  std::string text;
  for (const auto &[name, value] : settings.values)
    text += (text.empty() ? "" : "; ") + settingText(name, value) + " (" +
            settings.origins.at(name) + ")";
  return text;
}

std::vector<DeviceReport> readDeviceReports(const std::vector<std::string> &paths,
                                            const char *command) {
  std::vector<DeviceReport> reports(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    std::string error;
    if (readDeviceReport(paths[k], reports[k], error)) continue;
    fprintf(stderr, "%s: --device %s: %s\n", command, printable(paths[k]).c_str(),
            printable(error).c_str());
    throw CommandStop{kExitRejected};
  }
  return reports;
}

}  // namespace zangt::tool
