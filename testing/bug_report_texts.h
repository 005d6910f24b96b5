// Small bug reports as a device's dumpstate writes them: the system property list, the package
// manager's dump with each package's versionCode and users, for check, query and diff --device.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zangt::testing {

struct DumpedPackage {
  std::string name;
  std::string versionCode;
  std::vector<std::pair<int, bool>> users = {{0, true}};  // user, installed
};

struct BugReportText {
  std::vector<std::pair<std::string, std::string>> properties;  // as getprop lists them
  std::vector<DumpedPackage> packages;
  bool propertyList = true;
  bool packageDump = true;
  bool dumpEnded = true;  // dumpsys's closing line of the package dump
};

inline std::string bugReport(const BugReportText &report) {
  std::string text =
      "========================================================\n"
      "== dumpstate: 2023-03-01 10:00:00\n"
      "========================================================\n";
  if (report.propertyList) {
    text += "------ SYSTEM PROPERTIES (getprop) ------\n[ro.build.type]: [user]\n";
    for (const auto &[name, value] : report.properties) text += "[" + name + "]: [" + value + "]\n";
    text += "------ 0.01s was the duration of 'SYSTEM PROPERTIES' ------\n";
  }
  text += "------ DUMPSYS (/system/bin/dumpsys) ------\n";
  if (!report.packageDump) return text + "DUMP OF SERVICE window:\n  mFocus=null\n";
  text += "DUMP OF SERVICE package:\nPackages:\n";
  for (const DumpedPackage &package : report.packages) {
    text += "  Package [" + package.name +
            "] (4c3d2e1):\n    userId=10123\n    versionCode=" + package.versionCode +
            " minSdk=26 targetSdk=33\n    versionName=1.0\n";
    for (const auto &[user, installed] : package.users)
      text += "    User " + std::to_string(user) +
              ": ceDataInode=12 installed=" + (installed ? "true" : "false") +
              " hidden=false suspended=false stopped=false\n" + "      gids=[3003]\n";
  }
  if (report.dumpEnded)
    text += "--------- 0.52s was the duration of dumpsys package, ending at: 2023-03-01 10:00:05\n";
  return text;
}

}  // namespace zangt::testing
