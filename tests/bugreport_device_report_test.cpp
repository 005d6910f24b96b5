// A bug report as check, query and diff --device read it: installed apps per user, and the
// reports refused rather than guessed at.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bugreport/device_report.h"
#include "sim/device_root.h"
#include "testing/bug_report_texts.h"
#include "testing/zip_fixture.h"

namespace zangt::tool {
namespace {

using testing::BugReportText;
using testing::DumpedPackage;

class bugreport_device_report : public ::testing::Test {
 protected:
  // Returns the full path, so a call can stand directly where a reader wants a file name.
  std::string write(const std::string &name, const std::string &text) {
    std::ofstream(root_.at(name), std::ios::binary) << text;
    return root_.at(name);
  }
  sim::DeviceRoot root_;
};

// Four packages cover the cases: installed for both users, for one, for none, and with no user
// named. The last counts as installed with an empty user list, while com.gone is left out of the
// map altogether.
TEST_F(bugreport_device_report, ReadDeviceReport_InstalledMeansForSomeUser) {
  BugReportText text;
  text.properties = {{"debug.enable.gamed", "1"}};
  text.packages = {
      {"com.both", "3", {{0, true}, {10, true}}},
      {"com.second", "812", {{0, false}, {10, true}}},
      {"com.gone", "5", {{0, false}, {10, false}}},
      {"com.old", "7", {}},  // a block that names no user
  };
  // The hidden section goes in before the first row of dashes, after com.both's real block; if its
  // entry were taken as well, version 1 could replace the 3 expected below.
  std::string report = testing::bugReport(text);
  // The factory version of an updated system package is not the installed one.
  report.insert(report.find("---------"),
                "Hidden system packages:\n  Package [com.both] (aaaa):\n    versionCode=1\n"
                "    User 0: ceDataInode=1 installed=true\n");
  DeviceReport read;
  std::string error;
  ASSERT_TRUE(readDeviceReport(write("r.txt", report), read, error)) << error;
  const DeviceFacts &facts = read.facts;
  EXPECT_TRUE(facts.packageDump && facts.packageDumpEnded && facts.propertyList);
  EXPECT_EQ(facts.installedFor, (std::map<std::string, std::vector<int32_t>>{
                                    {"com.both", {0, 10}}, {"com.second", {10}}, {"com.old", {}}}));
  EXPECT_EQ(facts.versionCodes.at("com.both").value, "3");
  EXPECT_EQ(facts.properties.at("debug.enable.gamed").value, "1");
}

// Each refused report must fail with its own reason, while a report that merely lacks a package
// dump is still read.
TEST_F(bugreport_device_report, ReadDeviceReport_RefusesWhatItCannotTell) {
  BugReportText cut;
  cut.packages = {{"com.a", "3"}};
  cut.dumpEnded = false;
  std::string whole = testing::bugReport({{}, {{"com.a", "3"}}});
  // Holds a complete report, but under a trace's name and with no main_entry.txt to point at it,
  // so the zip must be refused despite its content.
  testing::writeZip(root_.at("nomain.zip"), {{"FS/data/anr/trace.txt", whole}});
  // main_entry.txt holds the name of the entry to read, here bugreport-a.txt.
  testing::writeZip(root_.at("good.zip"),
                    {{"main_entry.txt", "bugreport-a.txt"}, {"bugreport-a.txt", whole}});
  struct Row {
    const char *name;
    std::string path;
    const char *error;  // part of it; "" for a report read
  } rows[] = {
      {"not a bug report", write("capture.txt", "[debug.enable.gamed]: [1]\nhello\n"),
       "not a bug report"},
      {"a package dump cut short", write("cut.txt", testing::bugReport(cut)), "cut short"},
      {"a zip without a main entry", root_.at("nomain.zip"), "a zip without a main text entry"},
      {"no such file", root_.at("missing.txt"), "no such file"},
      {"a zip's main entry", root_.at("good.zip"), ""},
      {"no package dump: read, its apps unknown",
       write("nodump.txt", testing::bugReport({{}, {}, true, false})), ""},
  };
  for (const Row &row : rows) {
    DeviceReport read;
    std::string error;
    // `!*row.error` is true for an empty text, so the rows with "" must be read and all others
    // refused.
    EXPECT_EQ(readDeviceReport(row.path, read, error), !*row.error) << row.name;
    EXPECT_NE(error.find(row.error), std::string::npos) << row.name << ": " << error;
  }
  DeviceReport zipped;
  std::string error;
  ASSERT_TRUE(readDeviceReport(root_.at("good.zip"), zipped, error));
  // A zipped report's name joins the zip's path and the entry that was read.
  EXPECT_EQ(zipped.name, root_.at("good.zip") + " (bugreport-a.txt)");
  EXPECT_EQ(zipped.facts.installedFor.count("com.a"), 1u);
}

}  // namespace
}  // namespace zangt::tool

namespace zangt::tool {
namespace {

// A hostile dump names users without end: reading stops at a bound, in time linear in the text.
TEST_F(bugreport_device_report, ReadDeviceReport_BoundsTheUsersOfAPackage) {
  std::string report = testing::bugReport({{}, {{"com.a", "3", {}}}});
  std::string users;
  // Names 1500 different users, each twice in a row, so that repeats are exercised along with the
  // bound.
  for (int user = 0; user < 1500; ++user)
    users += "    User " + std::to_string(user) + ": installed=true\n    User " +
             std::to_string(user) + ": installed=true\n";
  report.insert(report.find("---------"), users);
  DeviceReport read;
  std::string error;
  // The 1001st different user makes the read fail, yet the facts gathered so far stay: 1000 users,
  // with the repeated lines adding none.
  EXPECT_FALSE(readDeviceReport(write("many.txt", report), read, error));
  EXPECT_EQ(error, "more than 1000 users of com.a, more than any device has");
  EXPECT_EQ(read.facts.installedFor.at("com.a").size(), 1000u);  // each once
}

}  // namespace
}  // namespace zangt::tool
