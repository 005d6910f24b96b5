// zan-gt check end to end: the verdict line, findings, summary and exit status on small
// catalogs. The linter's own cases run in-process in check_lint_test.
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

struct CheckRow {
  const char *name;
  std::string xml;
  std::vector<std::string> diagnostics;  // between the verdict line and the summary
  const char *summary;                   // what the library holds; "" when it refused the file
  const char *count;
  int status;
  int strictStatus;
};

void PrintTo(const CheckRow &row, std::ostream *os) { *os << row.name; }

class tool_check : public tool, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(tool_check, Check_Diagnostics) {
  const CheckRow &row = GetParam();
  writeFile(dir() + "/c.xml", row.xml);
  ToolRun run = runTool("check c.xml", dir());
  std::vector<std::string> expected;
  expected.push_back(row.status == 2 ? "" : "c.xml: accepted by the library");
  if (expected.back().empty()) expected.pop_back();
  expected.insert(expected.end(), row.diagnostics.begin(), row.diagnostics.end());
  if (*row.summary) expected.push_back(std::string("c.xml: ") + row.summary);
  expected.push_back(std::string("c.xml: ") + row.count);
  EXPECT_EQ(run.out, lines(expected));
  EXPECT_EQ(run.status, row.status);
  EXPECT_EQ(runTool("check --strict c.xml", dir()).status, row.strictStatus);
}

INSTANTIATE_TEST_SUITE_P(
    tool, tool_check,
    ::testing::Values(
        CheckRow{.name = "Clean",
                 .xml = catalog(
                     "<GameTriggerApps><AppAttributes PackageName=\"g\"/></GameTriggerApps>\n"),
                 .diagnostics = {},
                 .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 1 entry, "
                            "GameColocateApps 0 entries, AnimTriggerApps 0 entries, NetTriggerApps "
                            "0 entries, AnimScalesApps 0 records",
                 .count = "0 errors, 0 warnings, 0 notes",
                 .status = 0,
                 .strictStatus = 0},
        // A note is counted apart and does not fail --strict.
        CheckRow{.name = "NoteOnly",
                 .xml = catalog("<AnimTriggerApps><AppAttributes PackageName=\"l\" "
                                "ActivityName=\"h\"/></AnimTriggerApps>\n"),
                 .diagnostics = {"c.xml:3: note: no scale attribute (the library gives 'l/h' window "
                                 "-1, transition -1, animator -1)"},
                 .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 0 entries, "
                            "GameColocateApps 0 entries, AnimTriggerApps 1 entry, NetTriggerApps 0 "
                            "entries, AnimScalesApps 1 record",
                 .count = "0 errors, 0 warnings, 1 note",
                 .status = 0,
                 .strictStatus = 0},
        CheckRow{
            .name = "SkippedAndNeverMatching",
            .xml = catalog("<GameTriggerApps>\n"
                           "<AppAttributes ActivityName=\"a\"/>\n"
                           "<AppAttributes PackageName=\"\"/>\n"
                           "<AppAttributes PackageName=\"g\" ActivityName=\"\" VersionCode=\"\"/>\n"
                           "</GameTriggerApps>\n"),
            .diagnostics =
                {"c.xml:4: error: entry without PackageName is not loaded",
                 "c.xml:5:16: warning: empty PackageName: the entry can never match",
                 "c.xml:6:32: warning: empty ActivityName: the entry can never match (leave the "
                 "attribute out to match every activity of the package)",
                 "c.xml:6:48: warning: empty VersionCode: the entry can never match (leave the "
                 "attribute out to match every version)"},
            .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 2 entries, "
                       "GameColocateApps 0 entries, AnimTriggerApps 0 entries, NetTriggerApps 0 "
                       "entries, AnimScalesApps 0 records",
            .count = "1 error, 3 warnings, 0 notes",
            .status = 1,
            .strictStatus = 1},
        CheckRow{
            .name = "RepairedMarkup",
            .xml = catalog("<NetTriggerApps>\n<AppAttributes PackageName=\"a&bogus;b\"/>\n"
                           "</NetTriggerApps>\n"),
            .diagnostics = {"c.xml:4:37: warning: malformed markup, repaired by the parser: Entity "
                            "'bogus' not defined: the reference is dropped from the text"},
            .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 0 entries, "
                       "GameColocateApps 0 entries, AnimTriggerApps 0 entries, NetTriggerApps 1 "
                       "entry, AnimScalesApps 0 records",
            .count = "0 errors, 1 warning, 0 notes",
            .status = 0,
            .strictStatus = 1},
        CheckRow{
            .name = "EntityDeclarationRejected",
            .xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE AppCatalog [\n<!ENTITY big \"xxxx\">\n]>\n"
                   "<AppCatalog/>\n",
            .diagnostics =
                {"c.xml:3: error: rejected by the library: the catalog declares entities, "
                 "and the library refuses any catalog that does, so that expanding them "
                 "cannot take unbounded time or memory (\"Document not parsed "
                 "successfully\")"},
            .summary = "",
            .count = "1 error, 0 warnings, 0 notes",
            .status = 2,
            .strictStatus = 2},
        CheckRow{
            .name = "UnclosedListIsAnError",
            .xml = catalog("<GameTriggerApps>\n"
                           "<NetTriggerApps><AppAttributes PackageName=\"n\"/></NetTriggerApps>\n"),
            .diagnostics = {"c.xml:3: error: GameTriggerApps is never closed: NetTriggerApps "
                            "(line 4) falls inside it and is not loaded"},
            .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 0 entries, "
                       "GameColocateApps 0 entries, AnimTriggerApps 0 entries, NetTriggerApps "
                       "0 entries, AnimScalesApps 0 records",
            .count = "1 error, 0 warnings, 0 notes",
            .status = 1,
            .strictStatus = 1},
        // One cause, one finding: the parser's complaints about UTF-16 all follow from it.
        CheckRow{.name = "Utf16",
                 .xml = std::string("\xFF\xFE<\0A\0/\0>\0\n\0", 12),
                 .diagnostics = {"c.xml:1: error: rejected by the library: the file is UTF-16, "
                                 "and the library reads the catalog as UTF-8 whatever its "
                                 "declaration says: save it as UTF-8 (\"Empty document\")"},
                 .summary = "",
                 .count = "1 error, 0 warnings, 0 notes",
                 .status = 2,
                 .strictStatus = 2},
        CheckRow{.name = "WrongRoot",
                 .xml = "<?xml version=\"1.0\"?>\n<Appcatalog/>\n",
                 .diagnostics = {"c.xml:2: error: rejected by the library: the root element is "
                                 "'Appcatalog', not 'AppCatalog' (did you mean 'AppCatalog'?) "
                                 "(\"document of the wrong type, root node != root\")"},
                 .summary = "",
                 .count = "1 error, 0 warnings, 0 notes",
                 .status = 2,
                 .strictStatus = 2}),
    [](const ::testing::TestParamInfo<CheckRow> &info) { return std::string(info.param.name); });

TEST_F(tool, Check_UnreadableFileAndUsage) {
  ToolRun missing = runTool("check missing.xml", dir());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "missing.xml: error: cannot read: no such file\n");
  EXPECT_EQ(missing.out, "");

  writeFile(dir() + "/wrong.xml", "<Catalog/>\n");
  ToolRun rejected = runTool("query --catalog wrong.xml com.a", dir());
  EXPECT_EQ(rejected.status, 2);
  EXPECT_EQ(rejected.err,
            "wrong.xml: error: rejected by the library; `zan-gt check wrong.xml` says why\n");

  for (const char *arguments :
       {"", "check", "check --bogus c.xml", "frobnicate", "replay", "query"}) {
    ToolRun usage = runTool(arguments, dir());
    EXPECT_EQ(usage.status, 64) << arguments;
    EXPECT_EQ(usage.out, "") << arguments;
    EXPECT_NE(usage.err.find("usage: zan-gt"), std::string::npos) << arguments;
  }
  for (const char *arguments : {"--help", "check --help", "query --help", "replay --help"}) {
    ToolRun help = runTool(arguments, dir());
    EXPECT_EQ(help.status, 0) << arguments;
    EXPECT_EQ(help.out.rfind("usage: zan-gt", 0), 0u) << arguments;
  }
}

// 20 of a kind are printed, the count line counts them all, the summary is the library's.
TEST_F(tool, Check_CapsALongRunOfOneKind) {
  std::string body = "<NetTriggerApps>\n";
  for (int i = 0; i < 26; ++i) body += "<AppAttributes PackageName=\"n\"/>\n";
  writeFile(dir() + "/c.xml", catalog(body + "</NetTriggerApps>\n"));
  ToolRun run = runTool("check c.xml", dir());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("c.xml:24: warning: duplicate of 'n' at line 4 in NetTriggerApps"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("c.xml:25: warning:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("c.xml: ... and 5 more duplicates\nc.xml: ResolutionOverrideApps 0 "
                         "entries, GameTriggerApps 0 entries, GameColocateApps 0 entries, "
                         "AnimTriggerApps 0 entries, NetTriggerApps 26 entries, AnimScalesApps 0 "
                         "records\nc.xml: 0 errors, 25 warnings, 0 notes\n"),
            std::string::npos)
      << run.out;
}

// The lists are read back from the library's dump lines, so a line longer than any log buffer
// must still come back whole.
TEST_F(tool, Check_LongValuesReadBackWhole) {
  writeFile(dir() + "/c.xml", catalog("<NetTriggerApps><AppAttributes PackageName=\"" +
                                      std::string(5000, 'p') + "\"/></NetTriggerApps>\n"));
  ToolRun run = runTool("check c.xml", dir());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("NetTriggerApps 1 entry"), std::string::npos) << run.out;
}

TEST_F(tool, Check_DumpShowsTheLibrarysLists) {
  writeFile(dir() + "/c.xml", catalog("<NetTriggerApps><AppAttributes PackageName=\"n\" "
                                      "ActivityName=\"a\"/></NetTriggerApps>\n"));
  ToolRun run = runTool("check --dump c.xml", dir());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("  I Identified pname n aname a vcode NULL in NetTriggerApps whitelist\n"),
            std::string::npos);
  // The record keeps the empty placeholder, not the activity it was given.
  EXPECT_NE(run.out.find(
                "  NetTriggerApps\n  PackageName n ActivityName  VersionCode \n  AnimScalesApps\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
