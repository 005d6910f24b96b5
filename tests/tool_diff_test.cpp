// zan-gt diff end to end: output and exit status on pairs of catalogs, and its JSON read back.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/tool_fixture.h"

namespace {

using namespace zangt::testing;

// An entry without PackageName and an element of another name come first, so that the line of
// each record must be found past what the library skips.
const std::string kDiffOld = catalog(
    "<GameTriggerApps>\n"
    "<AppAttributes PackageName=\"racer\" VersionCode=\"412\"/>\n"
    "</GameTriggerApps>\n"
    "<NetTriggerApps><AppAttributes PackageName=\"racer\"/></NetTriggerApps>\n");
const std::string kDiffNew = catalog(
    "<Notes><AppAttributes PackageName=\"racer\"/></Notes>\n"
    "<GameTriggerApps>\n"
    "<AppAttributes ActivityName=\"a\"/>\n"
    "<AppAttributes PackageName=\"racer\"/>\n"
    "</GameTriggerApps>\n"
    "<NetTriggerApps><AppAttributes PackageName=\"racer\"/></NetTriggerApps>\n");

struct DiffRunRow {
  const char *name;
  const char *arguments;
  std::string before, after;  // written as old.xml and new.xml
  std::vector<std::string> out;
  int status;
};

void PrintTo(const DiffRunRow &row, std::ostream *os) { *os << row.name; }

class tool_diff : public tool, public ::testing::WithParamInterface<DiffRunRow> {};

TEST_P(tool_diff, Diff_OutputAndExitStatus) {
  const DiffRunRow &row = GetParam();
  writeFile(dir() + "/old.xml", row.before);
  writeFile(dir() + "/new.xml", row.after);
  ToolRun run = runTool(std::string("diff ") + row.arguments, dir());
  EXPECT_EQ(run.out, lines(row.out)) << run.err;
  EXPECT_EQ(run.status, row.status);
}

INSTANTIATE_TEST_SUITE_P(
    tool, tool_diff,
    ::testing::Values(
        DiffRunRow{"Identical",
                   "old.xml new.xml",
                   kDiffOld,
                   kDiffOld,
                   {"0 apps change; 0 scales change"},
                   0},
        DiffRunRow{"WidenedEntryWithItsLine",
                   "old.xml new.xml",
                   kDiffOld,
                   kDiffNew,
                   {"GameTriggerApps: racer: VersionCode 412 -> any version (new.xml:6)",
                    "1 app changes: 1 changes where it gets the profile; 0 scales change"},
                   1},
        DiffRunRow{"RejectedNewFile",
                   "old.xml new.xml",
                   kDiffOld,
                   "<?xml version=\"1.0\"?>\n<AppCatalogue/>\n",
                   {"new.xml: rejected by the library: document of the wrong type, root node != "
                    "root; every entry of old.xml is lost",
                    "GameTriggerApps: removed racer/*/412 (old.xml:4)",
                    "NetTriggerApps: removed racer (old.xml:6)",
                    "1 app changes: 1 loses the profile, 1 loses network value 0; 0 scales change"},
                   1},
        DiffRunRow{"EmptyNewFileIsReadAndRejected",
                   "old.xml new.xml",
                   kDiffOld,
                   "",
                   {"new.xml: rejected by the library: Document not parsed successfully; every "
                    "entry of old.xml is lost",
                    "GameTriggerApps: removed racer/*/412 (old.xml:4)",
                    "NetTriggerApps: removed racer (old.xml:6)",
                    "1 app changes: 1 loses the profile, 1 loses network value 0; 0 scales change"},
                   1},
        DiffRunRow{"UnreadableFile", "old.xml missing.xml", kDiffOld, kDiffOld, {}, 2},
        DiffRunRow{"FolderIsUnreadable", "old.xml .", kDiffOld, kDiffOld, {}, 2},
        DiffRunRow{"OneFileIsUsage", "old.xml", kDiffOld, kDiffOld, {}, 64},
        DiffRunRow{"UnknownFormat", "--format yaml old.xml new.xml", kDiffOld, kDiffNew, {}, 64},
        // "NULL" is the text the library holds, not the null it prints the same way.
        DiffRunRow{"LosingActivityNameNullText",
                   "old.xml new.xml",
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"racer\" "
                           "ActivityName=\"NULL\"/>\n</GameTriggerApps>\n"),
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"racer\"/>\n"
                           "</GameTriggerApps>\n"),
                   {"GameTriggerApps: racer: ActivityName NULL -> any activity (new.xml:4)",
                    "1 app changes: 1 changes where it gets the profile; 0 scales change"},
                   1}));

TEST_F(tool, Diff_JsonNamesEveryField) {
  // A package name that needs escaping in JSON.
  std::string after = kDiffNew;
  after.replace(after.find("PackageName=\"racer\"/>\n</GameTriggerApps>"), 19,
                "PackageName=\"racer\"/><AppAttributes PackageName=\"q&quot;\\\"/>");
  writeFile(dir() + "/old.xml", kDiffOld);
  writeFile(dir() + "/new.xml", after);
  ToolRun run = runTool("diff --format json old.xml new.xml", dir());
  EXPECT_EQ(run.status, 1) << run.err;
  Json::Value document = parseJson(run.out);
  EXPECT_EQ(document["new"], parseJson(R"({"file": "new.xml", "accepted": true})"));
  ASSERT_EQ(document["changes"].size(), 2u) << run.out;
  EXPECT_EQ(document["changes"][0], parseJson(R"({
      "kind": "changed", "list": "GameTriggerApps", "package": "racer", "activity": null,
      "version": null, "before": "racer/*/412", "after": "racer/*/*", "file": "new.xml",
      "line": 6, "effect": true})"));
  EXPECT_EQ(document["changes"][1]["package"], "q\"\\");
  EXPECT_EQ(document["changes"][1]["kind"], "added");
  EXPECT_EQ(document["summary"],
            "2 apps change: 1 gains the profile, 1 changes where it gets the "
            "profile; 0 scales change");
}

}  // namespace
