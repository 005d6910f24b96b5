// zan-gt check, query and diff --device: a catalog judged against the devices of small bug
// reports.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/bug_report_texts.h"
#include "testing/tool_fixture.h"
#include "testing/zip_fixture.h"

namespace zangt::testing {
namespace {

// Line 3 ResolutionOverrideApps, 4 the racer at VersionCode 1, 5 an app no device has; line 7
// GameTriggerApps, 10 GameColocateApps, 13 NetTriggerApps.
const std::string kCatalog = catalog(
    "<ResolutionOverrideApps>\n"
    "<AppAttributes PackageName=\"com.nimbus.racer\" ActivityName=\"com.nimbus.racer.Main\" "
    "VersionCode=\"1\"/>\n"
    "<AppAttributes PackageName=\"com.absent.game\"/>\n"
    "</ResolutionOverrideApps>\n"
    "<GameTriggerApps>\n"
    "<AppAttributes PackageName=\"com.nimbus.racer\"/>\n"
    "</GameTriggerApps>\n"
    "<GameColocateApps>\n"
    "<AppAttributes PackageName=\"com.nimbus.racer\"/>\n"
    "</GameColocateApps>\n"
    "<NetTriggerApps>\n"
    "<AppAttributes PackageName=\"com.tidal.mail\"/>\n"
    "</NetTriggerApps>\n");

// A device on which every list decides, the racer at `version` for `users`.
BugReportText device(const std::string &version,
                     std::vector<std::pair<int, bool>> users = {{0, true}}) {
  // The defaults leave debug.enable.gamed and sched.colocate.enable out altogether, so a test that
  // needs either appends it. Order matters: the Diff test drops the library by erasing the first
  // property, so ro.vendor.extension_library has to stay in front.
  BugReportText text;
  text.properties = {{"ro.vendor.extension_library", "libperf.so"}, {"sys.games.gt.prof", "7"}};
  // Only the racer takes the caller's version and users; the mail app keeps version 812 and the
  // default users whatever is passed.
  text.packages = {{"com.nimbus.racer", version, users}, {"com.tidal.mail", "812"}};
  return text;
}

// Gives the tests a folder that already holds kCatalog as c.xml, a way to put bug reports beside
// it, and a line filter for the output. Tests build a BugReportText from device(), change what
// they are about, write it with report() and run the tool in that same folder, so files are named
// relatively on the command line. Expected messages quote line numbers of kCatalog, so moving a
// line there changes them throughout.
class tool_device : public tool {
 protected:
  void SetUp() override { writeFile(dir() + "/c.xml", kCatalog); }
  // The name is more than a path: the tool prints it back in its findings, so expected texts
  // contain it as given here.
  void report(const std::string &name, const BugReportText &text) {
    writeFile(dir() + "/" + name, bugReport(text));
  }
  // The lines of the run's output that hold `text`.
  static std::vector<std::string> linesWith(const std::string &out, const std::string &text) {
    // The result counts lines, not occurrences: a line holding the text twice is kept once. Order
    // is that of the output, which lets callers compare by index, and an empty result means the
    // text appears nowhere.
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
};

TEST_F(tool_device, OneReport_NamesTheDeadVersionTheMissingAppAndTheListsNeverAsked) {
  // The catalog lists the racer at version 1, so installing 3 makes that entry match nothing on
  // the one device given.
  BugReportText gamed = device("3");
  gamed.properties.push_back({"debug.enable.gamed", "1"});
  report("a.txt", gamed);
  ToolRun run = runTool("check --device a.txt c.xml", dir());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("c.xml:4: warning: VersionCode '1' matches no installed version of "
                         "'com.nimbus.racer': installed is '3' on 1 device (a.txt, user 0)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("c.xml:5: note: 'com.absent.game' is not installed on the device"),
            std::string::npos);
  // In gamed mode start asks neither list; the others still decide.
  for (const char *line : {"c.xml:3: warning: ResolutionOverrideApps decides nothing on the device "
                           "of a.txt (debug.enable.gamed=1)",
                           "c.xml:7: warning: GameTriggerApps decides nothing on the device of "
                           "a.txt (debug.enable.gamed=1)"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  // The exact count shows that GameColocateApps and NetTriggerApps are not reported too, which the
  // two searches above could not tell.
  EXPECT_EQ(linesWith(run.out, "decides nothing").size(), 2u) << run.out;
  // The report line is part of the expected text: anything that shifts where the property lands in
  // the written report changes the 8.
  EXPECT_NE(
      run.out.find("c.xml: device a.txt: 2 apps installed; debug.enable.gamed=1 (report line 8)"),
      std::string::npos)
      << run.out;
  // The same findings that exit 0 above give status 1 under --strict.
  EXPECT_EQ(runTool("check --strict --device a.txt c.xml", dir()).status, 1);
}

// With 3 on a.txt and 1 on b.txt the entry for version 1 still serves one device, so the finding
// is a note with the share, 1 of 2, where a single report at 3 gave a warning.
TEST_F(tool_device, TwoReports_CountTheDevicesAVersionMatchesOn) {
  report("a.txt", device("3"));
  report("b.txt", device("1"));
  ToolRun run = runTool("check --device a.txt --device b.txt c.xml", dir());
  EXPECT_NE(run.out.find("c.xml:4: note: VersionCode '1' matches on 1 of 2 devices with "
                         "'com.nimbus.racer' installed; elsewhere installed is '3' on 1 device "
                         "(a.txt, user 0)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("is not installed on any of the 2 devices"), std::string::npos);
  // Both devices keep the properties of device(), under which every list decides, so no such line
  // may appear.
  EXPECT_TRUE(linesWith(run.out, "decides nothing").empty()) << run.out;
}

// Each property the library reads, off the way a device may have it: the list that then decides
// nothing, and the property named as the cause.
TEST_F(tool_device, Properties_TheListEachLeavesDecidingNothing) {
  struct Row {
    // An empty value stands for a device without the property.
    const char *property, *value;
    // Entries must follow catalog line order, because they are compared by index with the output
    // lines.
    std::vector<std::string> lists;  // "LINE: LIST"
  } rows[] = {
      {"debug.enable.gamed", "1", {"3: ResolutionOverrideApps", "7: GameTriggerApps"}},
      {"ro.vendor.extension_library", "", {"7: GameTriggerApps", "13: NetTriggerApps"}},
      {"ro.vendor.extension_library",
       "/vendor/lib/libperf.so",
       {"7: GameTriggerApps", "13: NetTriggerApps"}},
      {"sys.games.gt.prof", "", {"7: GameTriggerApps"}},
      {"sched.colocate.enable", "0", {"10: GameColocateApps"}},
  };
  for (const Row &row : rows) {
    BugReportText text = device("1");
    // Taking the old entry out first keeps the property from being listed twice with two values.
    // For the two properties device() does not set, this removes nothing.
    text.properties.erase(std::remove_if(text.properties.begin(), text.properties.end(),
                                         [&](auto &p) { return p.first == row.property; }),
                          text.properties.end());
    if (*row.value) text.properties.push_back({row.property, row.value});
    report("r.txt", text);
    ToolRun run = runTool("check --device r.txt c.xml", dir());
    std::vector<std::string> found = linesWith(run.out, "decides nothing");
    // Has to stop the test on a mismatch, since the loop below indexes row.lists by the positions
    // in found.
    ASSERT_EQ(found.size(), row.lists.size()) << row.property << "\n" << run.out;
    for (size_t k = 0; k < found.size(); ++k) {
      // Splits the entry at its colon and space: "7: GameTriggerApps" gives "7" and
      // "GameTriggerApps", hence "c.xml:7: warning: GameTriggerApps".
      EXPECT_NE(found[k].find("c.xml:" + row.lists[k].substr(0, row.lists[k].find(':')) +
                              ": warning: " + row.lists[k].substr(row.lists[k].find(' ') + 1)),
                std::string::npos)
          << found[k];
      EXPECT_NE(found[k].find(row.property), std::string::npos) << found[k];
    }
  }
}

TEST_F(tool_device, SecondUser_IsKeptApartAndNamed) {
  // The racer is in the package dump for both users but installed only for user 10, so user 0 must
  // not be named.
  report("a.txt", device("3", {{0, false}, {10, true}}));
  ToolRun run = runTool("check --device a.txt c.xml", dir());
  EXPECT_NE(run.out.find("installed is '3' on 1 device (a.txt, user 10)"), std::string::npos)
      << run.out;
  // Being listed in the dump is not enough: with no user having it installed, the app counts as
  // missing from the device.
  report("a.txt", device("3", {{0, false}, {10, false}}));
  run = runTool("check --device a.txt c.xml", dir());
  EXPECT_NE(run.out.find("'com.nimbus.racer' is not installed on the device"), std::string::npos)
      << run.out;
}

TEST_F(tool_device, JsonAndSarif_CarryEachFindingAndARecordPerReportThatAddsUp) {
  report("a.txt", device("3"));
  report("b.txt", device("1"));
  BugReportText gamed = device("1");
  gamed.properties.push_back({"debug.enable.gamed", "1"});
  report("g.txt", gamed);
  std::string devices = "--device a.txt --device b.txt --device g.txt c.xml";
  // The devices stand in command line order in the result, so index 2 further down is g.txt.
  Json::Value file = parseJson(runTool("check --format json " + devices, dir()).out)["files"][0];
  ASSERT_EQ(file["devices"].size(), 3u);
  Json::Value sum(Json::objectValue);
  for (const Json::Value &record : file["devices"]) {
    EXPECT_TRUE(record["packagesKnown"].asBool());
    // Keys have the form list:line and may differ between records; get() starts a key not yet seen
    // at 0.
    for (const std::string &key : record["counts"]["installed"].getMemberNames())
      sum[key] = sum.get(key, 0).asInt() + record["counts"]["installed"][key].asInt();
  }
  const Json::Value &summary = file["deviceSummary"];
  EXPECT_EQ(summary["reports"].asInt(), 3);
  // Compares whole objects, so a key present on one side only fails the test even if its count is
  // 0.
  EXPECT_EQ(summary["installed"], sum);
  // The racer is installed on all three devices, but at version 1 only on b.txt and g.txt, hence 3
  // installed and 2 matches. Only g.txt is in gamed mode, hence 1 for the unused list.
  EXPECT_EQ(summary["installed"]["ResolutionOverrideApps:4"].asInt(), 3);
  EXPECT_EQ(summary["versionMatches"]["ResolutionOverrideApps:4"].asInt(), 2);
  EXPECT_EQ(summary["unused"]["GameTriggerApps"].asInt(), 1);
  EXPECT_EQ(file["devices"][2]["properties"]["debug.enable.gamed"]["value"].asString(), "1");

  Json::Value log = parseJson(runTool("check --format sarif " + devices, dir()).out);
  // A set, because one rule can yield several results; the test asks only that each kind of
  // finding occurs. The missing app, version 3 on a.txt and gamed mode on g.txt give rise to the
  // three.
  std::set<std::string> rules;
  for (const Json::Value &result : log["runs"][0]["results"])
    rules.insert(result["ruleId"].asString());
  for (const char *rule : {"not-installed", "installed-version", "unused-on-device"})
    EXPECT_EQ(rules.count(rule), 1u) << rule;
}

TEST_F(tool_device, AReportThatCannotTell_SaysSoAndCountsAsUnknown) {
  report("known.txt", device("3"));
  // Leaves out both sections, which differs from a device with no properties set or no apps
  // installed: nothing may be concluded from it.
  BugReportText bare;
  bare.propertyList = false;
  bare.packageDump = false;
  report("bare.txt", bare);
  ToolRun run = runTool("check --device known.txt --device bare.txt c.xml", dir());
  EXPECT_NE(run.out.find("note: bare.txt holds no package dump"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("note: bare.txt lists no system properties"), std::string::npos);
  // Counted among the devices it can tell: one, not two.
  EXPECT_NE(run.out.find("installed is '3' on 1 device (known.txt"), std::string::npos);
  EXPECT_NE(run.out.find("'com.absent.game' is not installed on the device reported"),
            std::string::npos);
  // --set gives what the report lacks.
  run = runTool(
      "check --device bare.txt --set debug.enable.gamed=1 --set ro.vendor.extension_library= "
      "--set sys.games.gt.prof=2 --set sched.colocate.enable= c.xml",
      dir());
  EXPECT_NE(run.out.find("debug.enable.gamed=1 (--set)"), std::string::npos) << run.out;
  EXPECT_EQ(linesWith(run.out, "decides nothing").size(), 3u) << run.out;
}

TEST_F(tool_device, BadInput_ExitsTwoAndJudgesNothing) {
  BugReportText cut = device("3");
  // The package is still in the text, but a dump without its end might lack others, so the whole
  // report is refused.
  cut.dumpEnded = false;
  report("cut.txt", cut);
  writeFile(dir() + "/plain.txt", "[debug.enable.gamed]: [1]\n");
  writeZip(dir() + "/nomain.zip", {{"FS/proc/version", "Linux"}});
  struct Row {
    const char *arguments, *message;
  } rows[] = {
      {"--device plain.txt c.xml", "--device plain.txt: not a bug report"},
      {"--device cut.txt c.xml", "--device cut.txt: the package manager's dump is cut short"},
      {"--device nomain.zip c.xml", "--device nomain.zip: a zip without a main text entry"},
      {"--device missing.txt c.xml", "--device missing.txt: "},
  };
  for (const Row &row : rows) {
    ToolRun run = runTool(std::string("check ") + row.arguments, dir());
    EXPECT_EQ(run.status, 2) << row.arguments;
    // Standard output has to be exactly empty, so no finding may be printed before the bad report
    // is noticed.
    EXPECT_EQ(run.out, "") << row.arguments;
    EXPECT_NE(run.err.find(std::string("zan-gt check: ") + row.message), std::string::npos)
        << run.err;
  }
  // --set only completes a device, so without --device it is a usage error, 64, and not the 2 of
  // an unreadable report.
  ToolRun usage = runTool("check --set debug.enable.gamed=1 c.xml", dir());
  EXPECT_EQ(usage.status, 64);
  // No file x is written here, yet the unknown property name must still be reported.
  EXPECT_NE(runTool("check --device x --set nope=1 c.xml", dir()).err.find("not a property"),
            std::string::npos);
}

}  // namespace
}  // namespace zangt::testing

namespace zangt::testing {
namespace {

TEST_F(tool_device, Query_AnswersUnderTheDevicesPropertiesWithItsVersionFilledIn) {
  BugReportText gamed = device("3");
  gamed.properties.push_back({"debug.enable.gamed", "1"});
  report("a.txt", gamed);
  ToolRun run = runTool(
      "query --catalog c.xml --device a.txt com.nimbus.racer/com.nimbus.racer.Main "
      "com.absent.game/A",
      dir());
  EXPECT_EQ(run.status, 0) << run.err;
  // The query gives no version; the tool appends the installed one, 3, and that is what misses the
  // listed 1. The second part tells that the miss has no effect here, since gamed mode gives any
  // string the same answer.
  EXPECT_NE(run.out.find("'com.nimbus.racer/com.nimbus.racer.Main/3'\n  ResolutionOverrideApps   "
                         "not listed: 'com.nimbus.racer' is listed with VersionCode '1', the "
                         "string has '3'\n    decides nothing on this device: any string gets the "
                         "same (no flag set); it would with debug.enable.gamed unset"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("'com.absent.game' is not installed on the device: asked as given"),
            std::string::npos);
  // The performance-lock library the device names stands in as the stub: its requests show.
  EXPECT_NE(run.out.find("network request value    1"), std::string::npos) << run.out;
  EXPECT_EQ(runTool("query --catalog c.xml --device missing.txt com.a", dir()).status, 2);
}

}  // namespace
}  // namespace zangt::testing

namespace zangt::testing {
namespace {

TEST_F(tool_device, Diff_KeepsInstalledAppsWithTheDevicesWhereTheirAnswerChanges) {
  // The racer's entry moves from version 1 to 3; the mail app leaves NetTriggerApps for one no
  // device has.
  std::string changed = kCatalog;
  // Both replacements keep length and line count, so the line numbers match c.xml. If kCatalog
  // loses either text, replace() throws instead of leaving the catalog unchanged.
  changed.replace(changed.find("VersionCode=\"1\""), 15, "VersionCode=\"3\"");
  changed.replace(changed.find("com.tidal.mail"), 14, "com.tidal.post");
  writeFile(dir() + "/new.xml", changed);
  BugReportText gamed = device("3");
  gamed.properties.push_back({"debug.enable.gamed", "1"});
  report("gamed.txt", gamed);  // at 3, but in gamed mode no flag is set either way
  report("old.txt", device("1", {{0, true}, {10, true}}));
  BugReportText noLibrary = device("1");
  // Erases ro.vendor.extension_library, the first property device() lists.
  noLibrary.properties.erase(noLibrary.properties.begin());
  report("nolib.txt", noLibrary);
  ToolRun run =
      runTool("diff --device gamed.txt --device old.txt --device nolib.txt c.xml new.xml", dir());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("ResolutionOverrideApps: 'com.nimbus.racer': "), std::string::npos);
  // The racer's answer changes where version 1 is installed and the list is asked: old.txt, for
  // both users, and nolib.txt. In the mail line below, old.txt shows user 0 only, because the
  // extra user was given to the racer alone.
  EXPECT_NE(run.out.find("[changes on old.txt (users 0, 10), nolib.txt (user 0)]\n"),
            std::string::npos)
      << run.out;
  // Without a performance-lock library no request is sent, listed or not.
  EXPECT_NE(run.out.find("NetTriggerApps: 'com.tidal.mail': listed -> not listed (c.xml:14) "
                         "[changes on gamed.txt (user 0), old.txt (user 0)]"),
            std::string::npos)
      << run.out;
  // An app that no device has installed is dropped from the diff, although its entry is new.
  EXPECT_EQ(run.out.find("com.tidal.post"), std::string::npos);
  Json::Value json =
      parseJson(runTool("diff --format json --device nolib.txt c.xml new.xml", dir()).out);
  ASSERT_EQ(json["changes"].size(), 2u);
  EXPECT_EQ(json["changes"][0]["devices"][0].asString(), "nolib.txt (user 0)");
  // The mail app is installed on nolib.txt, so its change is kept, but with an empty device list
  // as no answer changes there.
  EXPECT_EQ(json["changes"][1]["devices"].size(), 0u);
  EXPECT_EQ(runTool("diff --device nolib.txt c.xml new.xml", dir()).status, 1);
  // Identical catalogs exit 0; the status 1 before it stands for differences found.
  EXPECT_EQ(runTool("diff --device gamed.txt c.xml c.xml", dir()).status, 0);
}

}  // namespace
}  // namespace zangt::testing
