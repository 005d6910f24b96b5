// zan-gt check end to end: the verdict line, findings, summary and exit status on small
// catalogs. The linter's own cases run in-process in check_lint_test.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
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
  // Becomes the last part of the test's name through the lambda that ends the instantiation, so it
  // must be unique among the rows and hold nothing but letters, digits and underscores, as
  // GoogleTest demands of parameter names.
  const char *name;
  // A std::string and not a C string because the UTF-16 rows hold NUL bytes: they pass an explicit
  // length, 12 or 10, where a plain literal would end at the first NUL.
  std::string xml;
  // The order counts, since the output is compared as one text. An indented "    fix:" line is an
  // element of its own, so the size of this list can exceed the number of findings.
  std::vector<std::string> diagnostics;  // between the verdict line and the summary
  const char *summary;                   // what the library holds; "" when it refused the file
  // The last line of the report, expected for refused files too. Fix lines are not counted:
  // LessThanInAValue lists five lines but counts 3 errors and 1 warning.
  const char *count;
  // Also decides whether the verdict line is expected: 2 means the library refused the file, and
  // then no "accepted" line is printed. Warnings alone leave it at 0.
  int status;
  // Differs from status just where a file has warnings and no errors: there --strict turns 0 into
  // 1. A row with errors keeps 1 and a refused file keeps 2.
  int strictStatus;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckRow. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const CheckRow &row, std::ostream *os) { *os << row.name; }

// Adds the row parameter to the plain fixture, which the TEST_F cases below use without one.
// TEST_P needs both bases: `tool` for dir() and running the program, WithParamInterface for
// GetParam().
class tool_check : public tool, public ::testing::WithParamInterface<CheckRow> {};

// Builds the whole expected report from the row, in the order verdict, diagnostics, summary,
// count, and then runs the tool a second time with --strict, where the exit status is what
// matters.
TEST_P(tool_check, Check_Diagnostics) {
  const CheckRow &row = GetParam();
  writeFile(dir() + "/c.xml", row.xml);
  // The file is named relative to the folder the tool runs in, so the expected lines can begin
  // with "c.xml" and need no temporary path.
  ToolRun run = runTool("check c.xml", dir());
  std::vector<std::string> expected;
  // For a refused file an empty placeholder goes in and is taken out on the next line, so the
  // expected report then starts with the first diagnostic.
  expected.push_back(row.status == 2 ? "" : "c.xml: accepted by the library");
  if (expected.back().empty()) expected.pop_back();
  expected.insert(expected.end(), row.diagnostics.begin(), row.diagnostics.end());
  // A refused catalog leaves no lists to sum up, so an empty summary adds no line here; the count
  // line still follows.
  if (*row.summary) expected.push_back(std::string("c.xml: ") + row.summary);
  expected.push_back(std::string("c.xml: ") + row.count);
  // Compared whole and not searched for fragments: one surplus finding, a lost fix line or a
  // changed order fails the row.
  EXPECT_EQ(run.out, lines(expected));
  EXPECT_EQ(run.status, row.status);
  EXPECT_EQ(runTool("check --strict c.xml", dir()).status, row.strictStatus);
}

// Each row is one shape of catalog with its full report. Columns count from 1: in
// SkippedAndNeverMatching "<AppAttributes " takes 15 characters, so PackageName stands at column
// 16; `PackageName="g"` fills 16 to 30, which puts ActivityName at 32, and `ActivityName=""` fills
// 32 to 46, which puts VersionCode at 48. A finding about a whole entry carries a line and no
// column. Changing the text before an attribute therefore means recounting the numbers in that
// row's diagnostics.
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
        CheckRow{
            .name = "NoteOnly",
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
            .diagnostics = {"c.xml:4:16: warning: PackageName is loaded as 'ab', not 'a&bogus;b' "
                            "as written: the parser drops a reference to an entity the file "
                            "does not define"},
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
            // The subset that would hold it is refused before anything reads the declaration.
            .diagnostics =
                {"c.xml:2: error: rejected by the library: the DOCTYPE opens an internal subset "
                 "(\"[\"), which the library refuses wherever it stands, in a comment too: its "
                 "declarations reach parser paths that no limit bounds (docs/catalog.md "
                 "\"Limits\") (\"Document not parsed successfully\")"},
            .summary = "",
            .count = "1 error, 0 warnings, 0 notes",
            .status = 2,
            .strictStatus = 2},
        CheckRow{
            .name = "InternalSubsetRejected",
            .xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE AppCatalog SYSTEM \"a[>\"\n[\n"
                   "<!ATTLIST AppAttributes ActivityName CDATA \"Main\">\n]>\n<AppCatalog/>\n",
            .diagnostics = {"c.xml:3: error: rejected by the library: the DOCTYPE opens an "
                            "internal subset (\"[\"), which the library refuses wherever it "
                            "stands, in a comment too: its declarations reach parser paths that "
                            "no limit bounds (docs/catalog.md \"Limits\") (\"Document not "
                            "parsed successfully\")"},
            .summary = "",
            .count = "1 error, 0 warnings, 0 notes",
            .status = 2,
            .strictStatus = 2},
        // A shape the library's scan refuses is never parsed: the refusal at the scan's line is
        // all, none of the parser's complaints about the rest (a list never closed here).
        CheckRow{.name = "ScanRefusalIsTheOnlyFinding",
                 .xml = catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"g\"" +
                                [] {
                                  std::string many;
                                  for (int i = 0; i < 300; ++i)
                                    many += "\n a" + std::to_string(i) + "=\"x\"";
                                  return many;
                                }() +
                                "/>\n"),
                 .diagnostics = {"c.xml:260: error: rejected by the library: the file passes one "
                                 "of the limits that keep the library's load linear in the "
                                 "file's size (attributes on one element: more than 256, "
                                 "docs/catalog.md \"Limits\") (\"Document not parsed "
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
                            "(line 4) falls inside it and is not loaded",
                            "c.xml:4: error: entry not loaded: it falls inside GameTriggerApps "
                            "(line 3), which is never closed"},
            .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 0 entries, "
                       "GameColocateApps 0 entries, AnimTriggerApps 0 entries, NetTriggerApps "
                       "0 entries, AnimScalesApps 0 records",
            .count = "2 errors, 0 warnings, 0 notes",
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
        // A shape past one of the loader's limits: the limit is named, at the line that passes it.
        // Without a mark, UTF-16 shows by the NUL bytes beside its characters.
        CheckRow{.name = "Utf16WithoutAMark",
                 .xml = std::string("<\0A\0/\0>\0\n\0", 10),
                 .diagnostics = {"c.xml:1: error: rejected by the library: the file is UTF-16 "
                                 "(little-endian, without a byte-order mark), and the library "
                                 "reads the catalog as UTF-8 whatever its declaration says: save "
                                 "it as UTF-8 (\"Empty document\")"},
                 .summary = "",
                 .count = "1 error, 0 warnings, 0 notes",
                 .status = 2,
                 .strictStatus = 2},
        // The library counts the bytes as they stand: a comment listing namespace examples
        // passes its limit as markup would, and the refusal says so.
        CheckRow{.name = "LimitPassedInsideAComment",
                 .xml = catalog("<!-- examples:\n" +
                                [] {
                                  std::string lines;
                                  for (int i = 0; i < 70; ++i)
                                    lines += "  xmlns:p" + std::to_string(i) + "=\"urn:x\"\n";
                                  return lines;
                                }() +
                                "-->\n"),
                 .diagnostics = {"c.xml:68: error: rejected by the library: the file passes one "
                                 "of the limits that keep the library's load linear in the file's "
                                 "size (namespace declarations (xmlns): more than 64, "
                                 "docs/catalog.md \"Limits\"); what passes it here is text inside "
                                 "the comment that starts at line 3, which the library counts as "
                                 "it counts markup: reword the comment (\"Document not parsed "
                                 "successfully\")"},
                 .summary = "",
                 .count = "1 error, 0 warnings, 0 notes",
                 .status = 2,
                 .strictStatus = 2},
        // The library skips one byte-order mark; a second is text before the root.
        CheckRow{.name = "TwoByteOrderMarks",
                 .xml = "\xEF\xBB\xBF\xEF\xBB\xBF" + catalog(""),
                 .diagnostics = {"c.xml:1: error: rejected by the library: a second UTF-8 "
                                 "byte-order mark stands at byte 3, after the first: the library "
                                 "skips one, and the parser takes the second for text before the "
                                 "root element, so it finds none; delete it (\"Empty document\")",
                                 "    fix: delete the second byte-order mark"},
                 .summary = "",
                 .count = "1 error, 0 warnings, 0 notes",
                 .status = 2,
                 .strictStatus = 2},
        CheckRow{.name = "PastALimit",
                 .xml = "<AppCatalog>\n<NetTriggerApps>\n<AppAttributes PackageName=\"a\" " +
                        [] {
                          std::string attributes;
                          for (int i = 0; i < 300; ++i)
                            attributes += "x" + std::to_string(i) + "=\"1\" ";
                          return attributes;
                        }() +
                        "/>\n</NetTriggerApps>\n</AppCatalog>\n",
                 .diagnostics = {"c.xml:3: error: rejected by the library: the file passes one "
                                 "of the limits that keep the library's load linear in the "
                                 "file's size (attributes on one element: more than 256, "
                                 "docs/catalog.md \"Limits\") (\"Document not parsed "
                                 "successfully\")"},
                 .summary = "",
                 .count = "1 error, 0 warnings, 0 notes",
                 .status = 2,
                 .strictStatus = 2},
        // One cause, one finding: the parser's "Document is empty" is the refusal's cause.
        CheckRow{.name = "EmptyFile",
                 .xml = "",
                 .diagnostics = {"c.xml:1: error: rejected by the library: the file holds no "
                                 "markup (\"Document not parsed successfully\")"},
                 .summary = "",
                 .count = "1 error, 0 warnings, 0 notes",
                 .status = 2,
                 .strictStatus = 2},
        // The list's end tag closes the entry left open: the entry is the cause.
        CheckRow{
            .name = "OnlyAnEntryUnclosed",
            .xml = catalog("<GameTriggerApps>\n"
                           "<AppAttributes PackageName=\"com.orbit.kart\">\n"
                           "</GameTriggerApps>\n"
                           "<NetTriggerApps><AppAttributes PackageName=\"n\"/></NetTriggerApps>\n"),
            .diagnostics = {"c.xml:4: error: AppAttributes is never closed: the end tag of "
                            "GameTriggerApps closes it instead, so NetTriggerApps (line 6) "
                            "falls inside GameTriggerApps: it is not loaded",
                            "c.xml:6: error: entry not loaded: it falls inside GameTriggerApps "
                            "(line 3), which the AppAttributes left open at line 4 leaves open"},
            .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 1 entry, "
                       "GameColocateApps 0 entries, AnimTriggerApps 0 entries, NetTriggerApps "
                       "0 entries, AnimScalesApps 0 records",
            .count = "2 errors, 0 warnings, 0 notes",
            .status = 1,
            .strictStatus = 1},
        // A character XML does not allow ends a comment: the entry written to disable it loads.
        CheckRow{
            .name = "CommentCutByAControlCharacter",
            .xml = catalog(
                "<GameTriggerApps>\n<AppAttributes PackageName=\"com.a\"/>\n"
                "<!-- off until QA signs off \f\n<AppAttributes PackageName=\"com.b\"/>\n"
                "-->\n</GameTriggerApps>\n"),
            .diagnostics = {"c.xml:5:29: error: U+000C (a form feed) ends the comment of lines 5 "
                            "to 7 here: XML allows no such character in a comment, so the parser "
                            "drops the comment so far and reads the rest as markup, and the "
                            "library loads 1 entry written in it",
                            "    fix: delete the U+000C (a form feed) in the comment",
                            "c.xml:6: error: entry loaded although written inside the comment "
                            "that starts at line 5: the U+000C (a form feed) at line 5 ends that "
                            "comment early"},
            .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 2 entries, "
                       "GameColocateApps 0 entries, AnimTriggerApps 0 entries, NetTriggerApps "
                       "0 entries, AnimScalesApps 0 records",
            .count = "2 errors, 0 warnings, 0 notes",
            .status = 1,
            .strictStatus = 1},
        // A template that shows how to resolve a conflict, inside a comment, is text.
        CheckRow{.name = "MergeMarkersInsideAComment",
                 .xml = catalog("<!-- how to resolve:\n<<<<<<< HEAD\n"
                                "<AppAttributes PackageName=\"com.a\"/>\n=======\n"
                                "<AppAttributes PackageName=\"com.b\"/>\n>>>>>>> branch\n-->\n"
                                "<NetTriggerApps><AppAttributes PackageName=\"com.a\"/>"
                                "</NetTriggerApps>\n"),
                 .diagnostics = {},
                 .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 0 entries, "
                            "GameColocateApps 0 entries, AnimTriggerApps 0 entries, "
                            "NetTriggerApps 1 entry, AnimScalesApps 0 records",
                 .count = "0 errors, 0 warnings, 0 notes",
                 .status = 0,
                 .strictStatus = 0},
        // A lone carriage return ends a line, as every editor shows it.
        CheckRow{.name = "CarriageReturnLineEnds",
                 .xml = "<?xml version=\"1.0\"?>\r<AppCatalog>\r<GameTriggerApps>\r"
                        "<AppAttributes PackageName=\"com.a\" VersionCode=\"07\"/>\r"
                        "</GameTriggerApps>\r</AppCatalog>\r",
                 .diagnostics = {"c.xml:4:36: warning: VersionCode '07' has a leading zero: the "
                                 "host sends '7', so it never matches what a host sends",
                                 "    fix: write '7' for '07'"},
                 .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 1 entry, "
                            "GameColocateApps 0 entries, AnimTriggerApps 0 entries, "
                            "NetTriggerApps 0 entries, AnimScalesApps 0 records",
                 .count = "0 errors, 1 warning, 0 notes",
                 .status = 0,
                 .strictStatus = 1},
        // A '<' in a value: the library holds the value up to it, and the element the parser
        // makes of the rest swallows what follows, each entry lost said at its line.
        CheckRow{
            .name = "LessThanInAValue",
            .xml = catalog("<GameTriggerApps>\n"
                           "<AppAttributes PackageName=\"com.a\" ActivityName=\"Main<T>\"/>\n"
                           "<AppAttributes PackageName=\"com.b\"/>\n</GameTriggerApps>\n"
                           "<NetTriggerApps>\n<AppAttributes PackageName=\"com.c\"/>\n"
                           "</NetTriggerApps>\n"),
            .diagnostics = {"c.xml:4:54: warning: ActivityName is loaded as 'Main': a '<' ends "
                            "the value, since XML allows none in one, and the parser reads what "
                            "follows it as markup (write '&lt;' for the character '<')",
                            "    fix: write '&lt;' for the '<' in ActivityName",
                            "c.xml:4:54: error: the '<' in ActivityName opens an element 'T' "
                            "that is never closed, so GameTriggerApps is never closed either: T "
                            "(line 4) and NetTriggerApps (line 7) fall inside it and are not "
                            "loaded",
                            "c.xml:5: error: entry not loaded: it falls inside T (line 4), which "
                            "the '<' in ActivityName at line 4 opened",
                            "c.xml:8: error: entry not loaded: it falls inside GameTriggerApps "
                            "(line 3), which the '<' in ActivityName at line 4 leaves open"},
            .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 1 entry, "
                       "GameColocateApps 0 entries, AnimTriggerApps 0 entries, NetTriggerApps "
                       "0 entries, AnimScalesApps 0 records",
            .count = "3 errors, 1 warning, 0 notes",
            .status = 1,
            .strictStatus = 1},
        // A start tag written where the list's end tag was meant nests what follows in it.
        CheckRow{
            .name = "StartTagForTheEndTag",
            .xml = catalog(
                "<AnimTriggerApps>\n<AppAttributes PackageName=\"com.a\" "
                "ActivityName=\"com.a.Main\" WindowAnimationScale=\"0.5\"/>\n"
                "<AnimTriggerApps>\n"
                "<NetTriggerApps><AppAttributes PackageName=\"com.c\"/></NetTriggerApps>\n"),
            .diagnostics = {"c.xml:5:1: error: <AnimTriggerApps> opens AnimTriggerApps again "
                            "inside the AnimTriggerApps of line 3, where its end tag "
                            "</AnimTriggerApps> was likely meant (a '/' is missing), so neither "
                            "is closed: NetTriggerApps (line 6) falls inside them and is not "
                            "loaded",
                            "    fix: write </AnimTriggerApps> for the second <AnimTriggerApps>",
                            "c.xml:6: error: entry not loaded: it falls inside AnimTriggerApps "
                            "(line 5), a second start tag where the end tag was meant"},
            .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 0 entries, "
                       "GameColocateApps 0 entries, AnimTriggerApps 1 entry, NetTriggerApps "
                       "0 entries, AnimScalesApps 1 record",
            .count = "2 errors, 0 warnings, 0 notes",
            .status = 1,
            .strictStatus = 1},
        // The note says what the library answers, from the library.
        CheckRow{.name = "AnimationDuplicateAnswers",
                 .xml = catalog("<AnimTriggerApps>\n"
                                "<AppAttributes PackageName=\"com.stock.launcher\" "
                                "ActivityName=\"Home\" WindowAnimationScale=\"2\" "
                                "AnimatorDurationScale=\"0.25\"/>\n"
                                "<AppAttributes PackageName=\"com.stock.launcher\" "
                                "ActivityName=\"Home\"/>\n</AnimTriggerApps>\n"),
                 .diagnostics = {"c.xml:5: note: no scale attribute (the library gives "
                                 "'com.stock.launcher/Home' window 2, transition -1, animator "
                                 "0.25)",
                                 "c.xml:5: warning: duplicate of 'com.stock.launcher/Home' at line "
                                 "4 in AnimTriggerApps: that entry lists the activity and its "
                                 "scales win, this one supplies nothing (the library gives "
                                 "'com.stock.launcher/Home' window 2, transition -1, animator "
                                 "0.25)",
                                 "    fix: remove the entry, which supplies nothing"},
                 .summary = "ResolutionOverrideApps 0 entries, GameTriggerApps 0 entries, "
                            "GameColocateApps 0 entries, AnimTriggerApps 2 entries, NetTriggerApps "
                            "0 entries, AnimScalesApps 2 records",
                 .count = "0 errors, 1 warning, 1 note",
                 .status = 0,
                 .strictStatus = 1},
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

// Follows the ways a run can end before or instead of a report: a file that cannot be read, a
// catalog the library refuses, a wrong command line and a request for help. Besides the status it
// checks which stream carries the text, as scripts read standard output.
TEST_F(tool, Check_UnreadableFileAndUsage) {
  ToolRun missing = runTool("check missing.xml", dir());
  EXPECT_EQ(missing.status, 2);
  // The complaint is on standard error and standard output stays empty, so a consumer of the
  // report is not handed a line that is no finding.
  EXPECT_EQ(missing.err, "missing.xml: error: cannot read: no such file\n");
  EXPECT_EQ(missing.out, "");

  // The root element has the wrong name, which the library refuses. The query command does not
  // repeat the reasons, it points to `zan-gt check` with the same file name.
  writeFile(dir() + "/wrong.xml", "<Catalog/>\n");
  ToolRun rejected = runTool("query --catalog wrong.xml com.a", dir());
  EXPECT_EQ(rejected.status, 2);
  EXPECT_EQ(rejected.err,
            "wrong.xml: error: rejected by the library; `zan-gt check wrong.xml` says why\n");

  // No command at all, a command without its operands, an unknown option and an unknown command.
  // All are expected to end with 64, apart from the 2 that a bad file gives.
  for (const char *arguments :
       {"", "check", "check --bogus c.xml", "frobnicate", "replay", "query"}) {
    // This test writes no c.xml, so the "--bogus" case also shows that the unknown option is
    // reported as wrong usage and not as a file that cannot be read.
    ToolRun usage = runTool(arguments, dir());
    EXPECT_EQ(usage.status, 64) << arguments;
    EXPECT_EQ(usage.out, "") << arguments;
    // Searched for anywhere in the text, so a more specific complaint may stand before the usage
    // line. The help below is held to more: rfind with position 0 matches at the very start or not
    // at all.
    EXPECT_NE(usage.err.find("usage: zan-gt"), std::string::npos) << arguments;
  }
  // Help that was asked for is a success: it goes to standard output with status 0, where the same
  // words after a mistake go to standard error with 64.
  for (const char *arguments : {"--help", "check --help", "query --help", "replay --help"}) {
    ToolRun help = runTool(arguments, dir());
    EXPECT_EQ(help.status, 0) << arguments;
    EXPECT_EQ(help.out.rfind("usage: zan-gt", 0), 0u) << arguments;
  }
}

// Past line 65535 every entry keeps its own line: no entry is paired with its neighbour's start
// tag (which would make each clean value look repaired), and a finding is placed where it is
// written, on a start tag spread over two lines too.
TEST_F(tool, Check_LinesPastTheShortRange) {
  writeFile(dir() + "/c.xml",
            catalog("<GameTriggerApps>\n" + entriesOneALine(0, 69997) +
                    "<AppAttributes PackageName=\" com.b\"/>\n"
                    "<AppAttributes\n PackageName=\"com.c\" VersionCode=\"\"/>\n" +
                    entriesOneALine(70000, 10) + "</GameTriggerApps>\n"));
  ToolRun run = runTool("check c.xml", dir());
  // The full output is compared, so one false finding among the generated entries would fail the
  // test as surely as a wrong line number on the two that are meant to be found.
  EXPECT_EQ(run.out,
            lines({"c.xml: accepted by the library",
                   "c.xml:70001:16: warning: PackageName ' com.b' holds a blank or control "
                   "character: names carry none and are compared byte for byte, so it never "
                   "matches what a host sends (did you mean 'com.b'?)",
                   "    fix: remove the blank or invisible characters: 'com.b'",
                   "c.xml:70003:22: warning: empty VersionCode: the entry can never match (leave "
                   "the attribute out to match every version)",
                   "c.xml: ResolutionOverrideApps 0 entries, GameTriggerApps 70009 entries, "
                   "GameColocateApps 0 entries, AnimTriggerApps 0 entries, NetTriggerApps 0 "
                   "entries, AnimScalesApps 0 records",
                   "c.xml: 0 errors, 2 warnings, 0 notes"}));
  EXPECT_EQ(run.status, 0) << run.err;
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
  // 25 duplicates less the 20 printed leaves 5. The text searched for runs on into the summary and
  // count lines, so the note on the rest has to stand directly before them, and the count still
  // says 25.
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
  // 5000 characters in one name. If the line were cut or split on its way back from the library,
  // the entry would be missing or damaged in the tool's view of the lists.
  writeFile(dir() + "/c.xml", catalog("<NetTriggerApps><AppAttributes PackageName=\"" +
                                      std::string(5000, 'p') + "\"/></NetTriggerApps>\n"));
  ToolRun run = runTool("check c.xml", dir());
  EXPECT_EQ(run.status, 0) << run.out;
  // The summary counts what the library holds, so "1 entry" here shows that the long line was
  // recognized as an entry.
  EXPECT_NE(run.out.find("NetTriggerApps 1 entry"), std::string::npos) << run.out;
}

// --dump shows two views of the same entry: the line the library writes when it meets the entry,
// and the lists it holds afterwards. Both are checked because they differ in the activity.
TEST_F(tool, Check_DumpShowsTheLibrarysLists) {
  writeFile(dir() + "/c.xml", catalog("<NetTriggerApps><AppAttributes PackageName=\"n\" "
                                      "ActivityName=\"a\"/></NetTriggerApps>\n"));
  ToolRun run = runTool("check --dump c.xml", dir());
  EXPECT_EQ(run.status, 0);
  // An attribute the file leaves out appears as NULL in this line, here VersionCode, while the
  // activity appears as it was written.
  EXPECT_NE(run.out.find("  I Identified pname n aname a vcode NULL in NetTriggerApps whitelist\n"),
            std::string::npos);
  // The record keeps the empty placeholder, not the activity it was given.
  EXPECT_NE(run.out.find(
                "  NetTriggerApps\n  PackageName n ActivityName  VersionCode \n  AnimScalesApps\n"),
            std::string::npos)
      << run.out;
}

// Standard input is read whole, named <stdin>, and asked of the library like a file.
TEST_F(tool, Check_StandardInput) {
  // The entry is one that draws a warning, so the test can see the name <stdin> on a finding as
  // well as on the verdict and count lines.
  writeFile(dir() + "/c.xml", catalog("<NetTriggerApps><AppAttributes PackageName=\"n\" "
                                      "VersionCode=\"1\"/></NetTriggerApps>\n"));
  // The "<" is a redirection carried out by the shell that runs the command; the tool itself
  // receives the single operand "-".
  ToolRun run = runTool("check - < c.xml", dir());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("<stdin>: accepted by the library\n<stdin>:3:", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("<stdin>: 0 errors, 1 warning, 0 notes\n"), std::string::npos) << run.out;
}

// The library is handed the bytes the tool read, as for standard input: a file named from a
// folder whose full path is past PATH_MAX, which no call can resolve, is checked as any other
// (it was "rejected by the library").
TEST_F(tool, Check_AFileWhoseFullPathCannotBeResolved) {
  // `folder` is kept for its length, to know when the full path has passed PATH_MAX; `steps`
  // collects the same descent as shell commands for the run further down.
  std::string folder = dir(), steps;
  // 200 characters stay under the usual limit of 255 for one name. Each level adds 201 to the path
  // with its slash, so with a PATH_MAX of 4096 about twenty levels are enough.
  const std::string name(200, 'd');
  // The descent moves the working folder of the test process itself, so the place to return to is
  // noted before the first chdir.
  char back[PATH_MAX];
  ASSERT_NE(getcwd(back, sizeof back), nullptr);
  ASSERT_EQ(chdir(dir().c_str()), 0);
  // Folders are made and entered one at a time by their short relative names: towards the end the
  // full path is too long to be passed to mkdir or chdir.
  while (folder.size() <= PATH_MAX) {
    // A folder that already exists is accepted, so what counts is that the chdir on the next line
    // succeeds.
    ASSERT_EQ(mkdir(name.c_str(), 0700) == 0 || errno == EEXIST, true);
    ASSERT_EQ(chdir(name.c_str()), 0) << folder;
    folder += "/" + name;
    // With -P the shell takes the step physically and does not work out a logical path from its
    // idea of the current folder, which would grow past the limit here.
    steps += " && cd -P " + name;
  }
  // Has to come before the return to `back`, since the file can be named only from inside the
  // deepest folder. The misspelt Packagename gives the check an error to find, which tells a real
  // check from a refusal.
  writeFile("c.xml", catalog("<NetTriggerApps>\n<AppAttributes Packagename=\"com.a\"/>\n"
                             "</NetTriggerApps>\n"));
  ASSERT_EQ(chdir(back), 0);
  // Put together by hand because the tool has to start in a folder that can be reached only step
  // by step. The output goes to dir(), whose path is short enough to be named in full.
  std::string command = "cd '" + dir() + "'" + steps + " && '" + ZAN_GT_TOOL_PATH +
                        "' check c.xml >'" + dir() + "/.stdout' 2>'" + dir() + "/.stderr'";
  int status = system(command.c_str());
  // The fields are exit status, standard output and standard error. A run that did not exit by
  // itself gets -1, which matches none of the statuses expected here.
  ToolRun check{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir() + "/.stdout"),
                readFile(dir() + "/.stderr")};
  // 1 is the status for the entry that is not loaded, so the file was read and accepted; a path
  // the tool could not deal with would give 2.
  EXPECT_EQ(check.status, 1) << check.out << check.err;
  EXPECT_EQ(check.out.rfind("c.xml: accepted by the library\n", 0), 0u) << check.out;
}

// A value's newline must not start a line of its own (CI systems read "::error" as a command).
TEST_F(tool, Check_ValuesCannotForgeLines) {
  // The references &#10; and &#13; become a real newline and carriage return in the loaded value,
  // so the raw characters reach the tool's messages although the file's own line has no break
  // there.
  writeFile(dir() + "/c.xml",
            catalog("<NetTriggerApps><AppAttributes PackageName=\"a&#10;::error title=x::b&#13;\" "
                    "VersionCode=\"1\"/></NetTriggerApps>\n"));
  // The value is printed in findings and, with --dump, in the library's lists as well, so both
  // outputs are tested for a break that came from the value.
  for (const char *arguments : {"check c.xml", "check --dump c.xml"}) {
    ToolRun run = runTool(arguments, dir());
    EXPECT_EQ(run.out.find("\n::error"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
    // The value has to remain readable: the newline shows as a backslash and an n, the carriage
    // return as a backslash and an r, all on one line.
    EXPECT_NE(run.out.find("a\\n::error title=x::b\\r"), std::string::npos) << run.out;
  }
}

// Puts one catalog with an error and a warning through both machine formats and parses the output
// back, so that broken quoting fails as well as a wrong field. JSON also gets a second, refused
// file to show how files are kept apart.
TEST_F(tool, Check_JsonAndSarifParseBack) {
  writeFile(dir() + "/c.xml", catalog("<GameTriggerApps>\n<AppAttributes ActivityName=\"a\"/>\n"
                                      "<AppAttributes PackageName=\"g\" VersionCode=\"03101\"/>\n"
                                      "</GameTriggerApps>\n"));
  writeFile(dir() + "/wrong.xml", "<Catalog/>\n");
  // Two files in one run: c.xml alone would end with 1 and the refused one with 2, and the run
  // takes the worse of the two.
  ToolRun json = runTool("check --format json c.xml wrong.xml", dir());
  EXPECT_EQ(json.status, 2);
  Json::Value document = parseJson(json.out);
  ASSERT_EQ(document["files"].size(), 2u);
  const Json::Value &file = document["files"][0];
  EXPECT_EQ(file["file"].asString(), "c.xml");
  EXPECT_TRUE(file["accepted"].asBool());
  EXPECT_EQ(file["errors"].asUInt(), 1u);
  EXPECT_EQ(file["warnings"].asUInt(), 1u);
  // One of the two entries is held, as the one without PackageName is not loaded.
  EXPECT_EQ(file["held"]["GameTriggerApps"].asUInt(), 1u);
  // The file's own status, which stays 1 although the run as a whole ends with 2.
  EXPECT_EQ(file["status"].asInt(), 1);
  ASSERT_EQ(file["findings"].size(), 2u);
  EXPECT_EQ(file["findings"][0]["kind"].asString(), "entry-not-loaded");
  EXPECT_EQ(file["findings"][0]["line"].asInt(), 4);
  // A finding about the whole entry leaves the column out and does not write a 0, so a reader must
  // ask whether the member is there.
  EXPECT_FALSE(file["findings"][0].isMember("column"));
  EXPECT_EQ(file["findings"][1]["column"].asInt(), 32);
  EXPECT_FALSE(document["files"][1]["accepted"].asBool());
  EXPECT_EQ(document["files"][1]["findings"][0]["kind"].asString(), "rejected");

  // Just c.xml this time, so the exit status is 1 and not the 2 of the JSON run.
  ToolRun sarif = runTool("check --format sarif c.xml", dir());
  EXPECT_EQ(sarif.status, 1);
  Json::Value log = parseJson(sarif.out);
  EXPECT_EQ(log["version"].asString(), "2.1.0");
  EXPECT_TRUE(log.isMember("$schema"));
  ASSERT_EQ(log["runs"].size(), 1u);
  const Json::Value &run = log["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["name"].asString(), "zan-gt");
  // The ids are kept in the order they are listed, because a result refers to its rule by position
  // in this array as well as by name.
  std::vector<std::string> rules;
  for (const Json::Value &rule : run["tool"]["driver"]["rules"]) {
    rules.push_back(rule["id"].asString());
    EXPECT_FALSE(rule["shortDescription"]["text"].asString().empty());
  }
  ASSERT_EQ(run["results"].size(), 2u);
  const Json::Value &warning = run["results"][1];
  EXPECT_EQ(warning["ruleId"].asString(), "never-matches");
  // Both references must lead to the same rule. at() throws for an index past the end, so a wrong
  // ruleIndex fails the test and does not read beyond the vector.
  EXPECT_EQ(rules.at(warning["ruleIndex"].asUInt()), "never-matches");
  EXPECT_EQ(warning["level"].asString(), "warning");
  EXPECT_EQ(warning["message"]["text"].asString(),
            "VersionCode '03101' has a leading zero: the host sends '3101', so it never matches "
            "what a host sends");
  const Json::Value &location = warning["locations"][0]["physicalLocation"];
  EXPECT_EQ(location["artifactLocation"]["uri"].asString(), "c.xml");
  EXPECT_EQ(location["region"]["startLine"].asInt(), 5);
  EXPECT_EQ(location["region"]["startColumn"].asInt(), 32);
  // The first result is the finding about the whole entry. As in the JSON, its region has a line
  // and no column member.
  EXPECT_FALSE(
      run["results"][0]["locations"][0]["physicalLocation"]["region"].isMember("startColumn"));
  // An unknown format is wrong usage, so the status is 64 although the file itself could be
  // checked.
  EXPECT_EQ(runTool("check --format xml c.xml", dir()).status, 64);
}

// --fix rewrites exactly the fixed spans, says each, and checks the result: the library then
// lists the entries the mistakes hid, and the check of the fixed file still warns of a '&' in a
// package's name, which no package has.
TEST_F(tool, Check_FixRewritesOnlyTheFixedSpans) {
  const std::string before = catalog(
      "<NetTriggerApps>\n<AppAttributes Packagename=\"com.a\"/>\n"
      "<AppAttributes PackageName=\"com.tom&jerry.chase\" />\n</NetTriggerApps>\n");
  const std::string after = catalog(
      "<NetTriggerApps>\n<AppAttributes PackageName=\"com.a\"/>\n"
      "<AppAttributes PackageName=\"com.tom&amp;jerry.chase\" />\n</NetTriggerApps>\n");
  writeFile(dir() + "/c.xml", before);
  // The link's target is relative and so resolves within dir(). The fix is run through this link
  // to see which of the two names gets written.
  ASSERT_EQ(symlink("c.xml", (dir() + "/link.xml").c_str()), 0);
  ToolRun check = runTool("check c.xml", dir());
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("c.xml:4:16: error: entry without PackageName is not loaded (did you "
                           "mean 'PackageName' for 'Packagename'?)\n    fix: rename "
                           "'Packagename' to 'PackageName'\n"),
            std::string::npos)
      << check.out;
  ToolRun fix = runTool("check --fix link.xml", dir());
  // Status 0 although a warning remains: the status is that of the check made after the rewriting,
  // and warnings do not fail it without --strict.
  EXPECT_EQ(fix.status, 0) << fix.out << fix.err;
  EXPECT_EQ(fix.out, lines({"link.xml:4: fixed: rename 'Packagename' to 'PackageName'",
                            "link.xml:5: fixed: write '&amp;' for each '&' that starts no "
                            "reference",
                            "link.xml: 2 findings fixed; now 0 errors, 1 warning, 0 notes"}));
  // The whole file is compared, so bytes outside the two fixed spans, blanks and line ends
  // included, must be as they were.
  EXPECT_EQ(readFile(dir() + "/c.xml"), after);
  // lstat looks at the link itself and not at its target. Had the new file been put in place under
  // the link's name, a regular file would stand here and c.xml would still hold the mistakes.
  struct stat link;
  ASSERT_EQ(lstat((dir() + "/link.xml").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  // The backslash keeps the shell from taking '&' as an operator; the tool is asked for
  // com.tom&jerry.chase, the name the entry has once it is repaired.
  ToolRun listed = runTool("query --catalog c.xml com.tom\\&jerry.chase", dir());
  EXPECT_NE(listed.out.find("NetTriggerApps"), std::string::npos) << listed.out;
  // A second run finds nothing to do although the file still has its warning, as that finding
  // carries no fix.
  ToolRun again = runTool("check --fix c.xml", dir());
  EXPECT_EQ(again.out, "c.xml: nothing to fix\n");
  // Fixing reports in plain text and needs a named file to write to, so a machine format or
  // standard input together with --fix is refused as wrong usage.
  EXPECT_EQ(runTool("check --fix --format json c.xml", dir()).status, 64);
  EXPECT_EQ(runTool("check --fix - < c.xml", dir()).status, 64);
}

// --fix never replaces a file the user made read-only, as an open for writing would refuse it;
// the other files named are still fixed, and nothing is left beside either.
TEST_F(tool, Check_FixRefusesAReadOnlyFile) {
  // The same content goes into both files, so the one difference between them is the mode and any
  // difference in outcome comes from it.
  const std::string broken = catalog(
      "<NetTriggerApps>\n<AppAttributes Packagename=\"com.a\"/>\n"
      "</NetTriggerApps>\n");
  writeFile(dir() + "/ro.xml", broken);
  writeFile(dir() + "/rw.xml", broken);
  ASSERT_EQ(chmod((dir() + "/ro.xml").c_str(), 0444), 0);
  // Root may write any file: the refusal is shown by root without the capabilities that pass
  // over a file's mode, still the owner of every folder on the way, wherever they are.
  std::string as = "";
  // The capabilities are taken from the bounding set, since a program executed by root gets back
  // what that set still allows. The trailing blank separates this prefix from the tool's path.
  if (geteuid() == 0) as = "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner ";
  // Written out by hand because the prefix has to stand before the program's name. The quotes keep
  // the two paths whole in the shell.
  std::string command = "cd '" + dir() + "' && " + as + "'" + ZAN_GT_TOOL_PATH +
                        "' check --fix ro.xml rw.xml >.stdout 2>.stderr";
  int status = system(command.c_str());
  std::string out = readFile(dir() + "/.stdout"), err = readFile(dir() + "/.stderr");
  // The run ends with 2 for the file that could not be written, even though the other file was
  // fixed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << out << err;
  // Compared whole, so this also shows that nothing was complained of about rw.xml.
  EXPECT_EQ(err, "ro.xml: error: cannot write the fixes: Permission denied\n");
  EXPECT_EQ(readFile(dir() + "/ro.xml"), broken);
  EXPECT_NE(readFile(dir() + "/rw.xml"), broken);
  EXPECT_NE(out.find("rw.xml: 1 finding fixed; now 0 errors"), std::string::npos) << out;
  // The files here end in ".xml", so a further dot after it marks a name made from one of theirs,
  // as a temporary copy beside the original would have.
  for (const std::string &name : namesIn(dir()))
    EXPECT_EQ(name.find(".xml."), std::string::npos) << name << ": a temporary left beside";
}

// Runs `check --fix FILE` in `folder` while the test sees each read of FILE's bytes before the
// reader gets them: `meanwhile(n)` runs before the n-th read goes on. False when the kernel
// offers no such watch (it needs root).
bool fixWhileWatched(const std::string &folder, const std::string &file,
                     const std::function<void(int)> &meanwhile, ToolRun &run) {
  // The content class is needed for permission events, the kind that hold a reader until this
  // process answers. The second argument gives the flags of the descriptors that arrive with the
  // events.
  int watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  if (watch < 0) return false;
  // The mark is on the file the path leads to at this moment, not on the name, so reads are still
  // seen after the callback has renamed the file.
  if (fanotify_mark(watch, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD,
                    (folder + "/" + file).c_str()) != 0) {
    close(watch);
    return false;
  }
  // Started with fork and exec, not through a blocking helper: the tool will stand still in its
  // first read until this process answers, so the parent has to stay free to do so.
  pid_t child = fork();
  if (child == 0) {
    // Opened by the full path before the change of folder. The tool's output goes to files, so it
    // cannot fill a pipe that nobody empties while the parent waits for events.
    int out = open((folder + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((folder + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // After the chdir the tool is given the bare file name, which is how its messages will show
    // it. 127 is the shell's status for a command that could not be run and is none of the tool's
    // own.
    if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The argument list of execl ends at a null pointer, and the cast gives it pointer type in a
    // variadic call. The watch was opened close-on-exec, so the tool does not inherit it.
    execl(ZAN_GT_TOOL_PATH, "zan-gt", "check", "--fix", file.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int reads = 0, status = 0;
  // WNOHANG returns 0 while the child runs. A blocking wait would never end: the child would be
  // held in its read, waiting for the answer this loop gives. The call that ends the loop also
  // fills in `status`.
  while (waitpid(child, &status, WNOHANG) == 0) {
    pollfd ready = {watch, POLLIN, 0};
    // No event within 100 ms, or an interrupted poll, leads back to waitpid, so the end of the
    // child is noticed even when no further read comes.
    if (poll(&ready, 1, 100) <= 0) continue;
    // One read can deliver several events back to back. The buffer is aligned for the event
    // structure because it is read through a pointer of that type.
    alignas(fanotify_event_metadata) char buffer[4096];
    ssize_t got = read(watch, buffer, sizeof buffer);
    auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer);
    // The macros check that a whole event lies in the bytes left and step to the next, lowering
    // `got` on the way. A failed or empty read gives no positive `got` and skips the loop.
    for (; got > 0 && FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
      // Called while the reader is still held, so what it changes is in place before that read
      // goes on. It must not read the watched file itself: that read would wait for an answer from
      // this same thread.
      meanwhile(++reads);
      // Every event has to be answered, or its reader stays blocked; the descriptor in the event
      // tells the kernel which read is meant.
      fanotify_response allow = {event->fd, FAN_ALLOW};
      EXPECT_EQ(write(watch, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
      // Each event brings an open descriptor that now belongs to this process. It is closed after
      // the answer, since the answer names it.
      close(event->fd);
    }
  }
  close(watch);
  // Filled in once the child has ended, when both output files are complete. A child killed by a
  // signal is given as -1.
  run = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(folder + "/.stdout"),
         readFile(folder + "/.stderr")};
  // Removed so that the caller can compare the folder's listing with the catalogs it expects and
  // not meet the captured output there.
  remove((folder + "/.stdout").c_str());
  remove((folder + "/.stderr").c_str());
  return true;
}

// --fix writes only over the file it read, as it read it: a name swapped for a link to another
// file, or an edit saved, after the read and before the write is refused, the files untouched.
TEST_F(tool, Check_FixRefusesAFileChangedDuringTheCheck) {
  // One misspelt attribute, so the tool has a fix to write and gets as far as the writing in both
  // rows.
  const std::string broken =
      catalog("<NetTriggerApps>\n<AppAttributes Packagename=\"com.a\"/>\n</NetTriggerApps>\n");
  // A catalog that stays valid, so the refusal has to come from the change of the file and not
  // from new content that cannot be checked.
  const std::string edited = catalog("<NetTriggerApps>\n</NetTriggerApps>\n");
  // A folder of its own below dir(), so that its listing can be compared in full and a leftover of
  // the tool stands out.
  const std::string folder = dir() + "/w", path = folder + "/c.xml", moved = folder + "/moved.xml",
                    victim = folder + "/victim.xml", precious = catalog("<GameTriggerApps/>\n");
  mkdir(folder.c_str(), 0755);
  struct Row {
    const char *name;
    int atRead;  // the change comes before this read of the file's bytes goes on
    // Returns nothing, as the ASSERT macros used in it demand of the function they stand in.
    std::function<void()> change;
    const char *why;
    // Holds the regular files and not the link: in the first row c.xml is a link by then, and
    // reading through it would give victim.xml's bytes again.
    std::map<std::string, std::string> after;  // each file's bytes once the tool is done
  };
  const Row rows[] = {
      // The tool's first read has the file open: the name then leads elsewhere.
      {"swapped for a link",
       1,
       [&] {
         // Renamed and not removed: the tool's open descriptor still leads to these bytes, so the
         // test can see afterwards that nothing was written to the original either.
         ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
         writeFile(victim, precious);
         // From here on the tool's name for the file leads to victim.xml. A write that followed
         // the name would replace a file the tool has not checked.
         ASSERT_EQ(symlink("victim.xml", path.c_str()), 0);
       },
       "now a symbolic link",
       {{"moved.xml", broken}, {"victim.xml", precious}}},
      {"edited in place after the read",
       2,
       [&] { writeFile(path, edited); },
       "edited meanwhile",
       {{"c.xml", edited}}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // Clears what the row before left. remove() takes away a link itself and not its target, and a
    // name that does not exist is no matter here.
    for (const std::string &name : {path, moved, victim}) remove(name.c_str());
    writeFile(path, broken);
    ToolRun run;
    bool watched = fixWhileWatched(
        folder, "c.xml",
        [&](int read) {
          // Compared for equality, so the change happens once, however many reads the tool makes.
          if (read == row.atRead) row.change();
        },
        run);
    // The helper returns false before it starts the tool, so the skip leaves no child behind.
    if (!watched) GTEST_SKIP() << "no fanotify watch here (it needs root)";
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    // No "fixed" line may have been printed, since the refusal comes at the writing and nothing
    // was fixed.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("c.xml: error: cannot write the fixes: changed since it was "
                                   "checked: ") +
                           row.why + "\n");
    std::vector<std::string> names;
    // Checks the bytes of the expected files and gathers their names at once. For the first row
    // that gives moved.xml and victim.xml, for the second c.xml.
    for (const auto &[name, bytes] : row.after) {
      EXPECT_EQ(readFile(folder + "/" + name), bytes) << name;
      names.push_back(name);
    }
    if (row.after.count("victim.xml")) names.push_back("c.xml");  // the link
    // The link's name was added last, after moved.xml and victim.xml, and the comparison below
    // goes element by element.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(namesIn(folder), names) << "a temporary left beside";
  }
}

// Run by root on a user's file, the fixed file keeps its owner, group and mode.
TEST_F(tool, Check_FixKeepsTheOwnerAndMode) {
  // The new owner is set up by the test itself, which takes root's rights; for other users there
  // is nothing to try.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  writeFile(dir() + "/c.xml", catalog("<NetTriggerApps>\n<AppAttributes Packagename=\"com.a\"/>\n"
                                      "</NetTriggerApps>\n"));
  // Two different numbers, so that an owner and a group set the wrong way round would show. They
  // need no account, as chown takes bare ids.
  ASSERT_EQ(chown((dir() + "/c.xml").c_str(), 1234, 5678), 0);
  // Set after the chown, since a change of owner can clear such special bits. 02640 is the
  // set-group-ID bit with read and write for the owner and read for the group.
  ASSERT_EQ(chmod((dir() + "/c.xml").c_str(), 02640), 0);
  ToolRun fix = runTool("check --fix c.xml", dir());
  EXPECT_EQ(fix.status, 0) << fix.out << fix.err;
  struct stat fixed;
  ASSERT_EQ(stat((dir() + "/c.xml").c_str(), &fixed), 0);
  EXPECT_EQ(fixed.st_uid, 1234u);
  EXPECT_EQ(fixed.st_gid, 5678u);
  // The mask 07777 keeps the special bits as well as the nine permission bits; with 0777 a lost
  // set-group-ID bit would pass unnoticed.
  EXPECT_EQ(fixed.st_mode & 07777, 02640u);
  // Shows that the file was really rewritten. Without this, a run that changed nothing would keep
  // owner and mode and pass.
  EXPECT_NE(readFile(dir() + "/c.xml").find("PackageName=\"com.a\""), std::string::npos);
}

// What the system process sees is not what the author wrote: an error, so CI fails.
TEST_F(tool, Check_MergeMarkersAndAStoppedParseAreErrors) {
  writeFile(dir() + "/merge.xml",
            catalog("<GameTriggerApps>\n<<<<<<< HEAD\n"
                    "<AppAttributes PackageName=\"com.a\" VersionCode=\"1\"/>\n=======\n"
                    "<AppAttributes PackageName=\"com.a\" VersionCode=\"2\"/>\n>>>>>>> feature\n"
                    "</GameTriggerApps>\n"));
  ToolRun merge = runTool("check merge.xml", dir());
  EXPECT_EQ(merge.status, 1);
  EXPECT_NE(merge.out.find("merge.xml:4:1: error: merge conflict left in the file (lines 4 to "
                           "8): the library loads both sides, 1 entry (HEAD) and 1 entry "
                           "(feature), as if both were meant; keep one side and delete the "
                           "marker lines\n"),
            std::string::npos)
      << merge.out;
  // The parser has complaints of its own about "<<<<<<<". They follow from the conflict already
  // reported and must not appear beside it.
  EXPECT_EQ(merge.out.find("invalid element name"), std::string::npos) << merge.out;

  std::string nested;
  for (int i = 0; i < 300; ++i) nested += "<x>";
  std::string body = "<GameTriggerApps>\n" + nested + "\n";
  for (int i = 0; i < 100; ++i)
    body += "<AppAttributes PackageName=\"p" + std::to_string(i) + "\"/>\n";
  writeFile(dir() + "/deep.xml", catalog(body + "</GameTriggerApps>\n"));
  ToolRun deep = runTool("check deep.xml", dir());
  // 1 and not 2: the library accepts what was parsed before the stop, and the errors are about
  // what is missing from it.
  EXPECT_EQ(deep.status, 1);
  EXPECT_NE(deep.out.find("deep.xml:4:766: error: the parser stops here (elements nested past the "
                          "parser's depth limit of 256"),
            std::string::npos)
      << deep.out;
  EXPECT_NE(deep.out.find("deep.xml:5: error: entry not loaded: the parser stopped at line 4, "
                          "before it\n"),
            std::string::npos)
      << deep.out;
  // One error for the stop and one for each of the 100 entries after it, counted in full whether
  // or not each is printed.
  EXPECT_NE(deep.out.find("deep.xml: 101 errors,"), std::string::npos) << deep.out;
}

// JSON and SARIF carry the fix; each holds at most kResultsPerKind findings of a kind and counts
// the rest.
TEST_F(tool, Check_FixesAndCapsInJsonAndSarif) {
  // One entry with a fixable '&' and 1003 equal ones. The first of those is the original, so there
  // are 1002 duplicates, two more than the 1000 of a kind that are listed.
  std::string body = "<NetTriggerApps>\n<AppAttributes PackageName=\"a&b\"/>\n";
  for (int i = 0; i < 1003; ++i) body += "<AppAttributes PackageName=\"n\"/>\n";
  writeFile(dir() + "/c.xml", catalog(body + "</NetTriggerApps>\n"));
  Json::Value document = parseJson(runTool("check --format json c.xml", dir()).out);
  const Json::Value &file = document["files"][0];
  // 1 for the '&' and 1002 duplicates. The count is of findings made; the array below holds 1 +
  // 1000 of them and "omitted" gives the other 2.
  EXPECT_EQ(file["warnings"].asUInt(), 1003u);
  EXPECT_EQ(file["findings"].size(), 1001u);
  EXPECT_EQ(file["omitted"]["duplicate"].asUInt(), 2u);
  const Json::Value &fix = file["findings"][0]["fix"];
  // The offset counts bytes from 0 and points at the '&' itself. It is worked out as the place of
  // <AppCatalog> plus the length of the text from there through the "a" before the '&', so it does
  // not depend on how long the first line of catalog() is.
  EXPECT_EQ(fix["edits"][0]["offset"].asUInt(), std::string(catalog("")).find("<AppCatalog>") +
                                                    std::string("<AppCatalog>\n<NetTriggerApps>\n"
                                                                "<AppAttributes PackageName=\"a")
                                                        .size());
  EXPECT_EQ(fix["edits"][0]["text"].asString(), "&amp;");

  Json::Value log = parseJson(runTool("check --format sarif c.xml", dir()).out);
  const Json::Value &run = log["runs"][0];
  EXPECT_FALSE(run["tool"]["driver"]["informationUri"].asString().empty());
  // 1001 findings and one more result that stands for the omitted ones, since the rest is told
  // here as a result and not as a separate member.
  ASSERT_EQ(run["results"].size(), 1002u);
  const Json::Value &change = run["results"][0]["fixes"][0]["artifactChanges"][0];
  EXPECT_EQ(change["artifactLocation"]["uri"].asString(), "c.xml");
  // One byte, the bare '&', is taken out and "&amp;" put in its place, the same edit as the JSON
  // gives by offset.
  EXPECT_EQ(change["replacements"][0]["deletedRegion"]["byteLength"].asUInt(), 1u);
  EXPECT_EQ(change["replacements"][0]["insertedContent"]["text"].asString(), "&amp;");
  // Index 1001 is the last result, after the '&' finding at 0 and the duplicates at 1 to 1000.
  const Json::Value &rest = run["results"][1001];
  // Marked as information, so that a consumer does not count it as one more duplicate.
  EXPECT_EQ(rest["kind"].asString(), "informational");
  EXPECT_EQ(rest["message"]["text"].asString(), "... and 2 more duplicates");
}

}  // namespace
