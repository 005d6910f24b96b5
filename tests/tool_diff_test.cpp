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

// The rows fill this by position, so a new field belongs at the end or every row must change. The
// catalogs are std::string rather than char pointers because one row holds NUL bytes: the UTF-16
// file is built with an explicit length of 12, and a C string would end at its first NUL.
struct DiffRunRow {
  const char *name;
  const char *arguments;
  std::string before, after;  // written as old.xml and new.xml
  // The whole of stdout, one element for each line, so an extra line fails the row as surely as a
  // missing one.
  std::vector<std::string> out;
  // The rows fix 0 when the host sees no change, even if a line is printed; 1 when it sees one; 2
  // when a file is unreadable or rejected, which outranks any changes listed; and 64 for wrong
  // usage.
  int status;
};

// Google Test finds this by argument type, so it must stay in the same namespace as DiffRunRow.
// Without it a failure would show the bytes of the struct instead of the row's name.
void PrintTo(const DiffRunRow &row, std::ostream *os) { *os << row.name; }

// A suite may have only one fixture class, so the parameterized test needs its own, while the JSON
// tests below use the plain fixture.
class tool_diff : public tool, public ::testing::WithParamInterface<DiffRunRow> {};

// Both files are written for every row, even one whose arguments leave one out. The unreadable
// cases come from the arguments alone: missing.xml is a name nothing writes, and "." is the
// scratch folder itself.
TEST_P(tool_diff, Diff_OutputAndExitStatus) {
  const DiffRunRow &row = GetParam();
  writeFile(dir() + "/old.xml", row.before);
  writeFile(dir() + "/new.xml", row.after);
  ToolRun run = runTool(std::string("diff ") + row.arguments, dir());
  // stderr only explains a failure here and is not compared, so the rows with an empty output pin
  // the exit status and a silent stdout, not the error text.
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
        DiffRunRow{
            "WidenedEntryWithItsLine",
            "old.xml new.xml",
            kDiffOld,
            kDiffNew,
            {"GameTriggerApps: 'racer': any activity version '412' -> any activity (old.xml:4, "
             "new.xml:6)",
             "1 app changes: 1 changes where it gets the profile; 0 scales change"},
            1},
        DiffRunRow{
            "RejectedNewFile",
            "old.xml new.xml",
            kDiffOld,
            "<?xml version=\"1.0\"?>\n<AppCatalogue/>\n",
            {"new.xml:2: rejected by the library: the root element is 'AppCatalogue', not "
             "'AppCatalog' (did you mean 'AppCatalog'?) (\"document of the wrong type, "
             "root node != root\"); every entry of old.xml is lost",
             "GameTriggerApps: 'racer': any activity version '412' -> not listed (old.xml:4)",
             "NetTriggerApps: 'racer': listed -> not listed (old.xml:6)",
             "1 app changes: 1 loses the profile, 1 loses network value 0; 0 scales change"},
            2},
        DiffRunRow{
            "EmptyNewFileIsReadAndRejected",
            "old.xml new.xml",
            kDiffOld,
            "",
            {"new.xml:1: rejected by the library: the file holds no markup (\"Document "
             "not parsed successfully\"); every entry of old.xml is lost",
             "GameTriggerApps: 'racer': any activity version '412' -> not listed (old.xml:4)",
             "NetTriggerApps: 'racer': listed -> not listed (old.xml:6)",
             "1 app changes: 1 loses the profile, 1 loses network value 0; 0 scales change"},
            2},
        // The cause of the refusal, as check says it, for the old file too.
        DiffRunRow{
            "Utf16OldFileIsExplained",
            "old.xml new.xml",
            std::string("\xFF\xFE<\0A\0/\0>\0\n\0", 12),
            kDiffOld,
            {"old.xml:1: rejected by the library: the file is UTF-16, and the library reads "
             "the catalog as UTF-8 whatever its declaration says: save it as UTF-8 "
             "(\"Empty document\"); the host had none of its entries",
             "GameTriggerApps: 'racer': not listed -> any activity version '412' (new.xml:4)",
             "NetTriggerApps: 'racer': not listed -> listed (new.xml:6)",
             "1 app changes: 1 gains the profile, 1 gains network value 0; 0 scales change"},
            2},
        // The app keeps a narrower entry: it changes where it gets the profile, it loses nothing.
        DiffRunRow{"NarrowingIsNotLosing",
                   "--all old.xml new.xml",
                   catalog("<GameTriggerApps>\n"
                           "<AppAttributes PackageName=\"com.orbit.kart\" "
                           "ActivityName=\"com.orbit.kart.RaceActivity\"/>\n"
                           "<AppAttributes PackageName=\"com.orbit.kart\"/>\n"
                           "</GameTriggerApps>\n"),
                   catalog("<GameTriggerApps>\n"
                           "<AppAttributes PackageName=\"com.orbit.kart\" "
                           "ActivityName=\"com.orbit.kart.RaceActivity\" VersionCode=\"77\"/>\n"
                           "</GameTriggerApps>\n"),
                   {"GameTriggerApps: 'com.orbit.kart': any activity -> "
                    "'com.orbit.kart.RaceActivity' version '77' (old.xml:5, new.xml:4)",
                    "1 app changes: 1 changes where it gets the profile; 0 scales change"},
                   1},
        // No string the system process sends has an empty activity: the record answers nothing.
        DiffRunRow{
            "ScaleRecordWithEmptyActivity",
            "--all old.xml new.xml",
            kDiffOld,
            catalog("<GameTriggerApps>\n"
                    "<AppAttributes PackageName=\"racer\" VersionCode=\"412\"/>\n"
                    "</GameTriggerApps>\n"
                    "<NetTriggerApps><AppAttributes PackageName=\"racer\"/></NetTriggerApps>\n"
                    "<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"\" "
                    "WindowAnimationScale=\"2\"/></AnimTriggerApps>\n"),
            {"AnimTriggerApps: added 'l'/'' (new.xml:7) [no effect]",
             "0 apps change; 0 scales change"},
            0},
        // A value's newline or carriage return cannot start a line of its own. The system process
        // never sends such names, so the entry has no effect: --all shows it.
        DiffRunRow{
            "ValuesCannotForgeLines",
            "--all old.xml new.xml",
            kDiffOld,
            catalog("<AnimTriggerApps><AppAttributes PackageName=\"p&#10;::error x::\" "
                    "ActivityName=\"A&#13;B\" WindowAnimationScale=\"2\"/>"
                    "</AnimTriggerApps>\n"),
            {"GameTriggerApps: 'racer': any activity version '412' -> not listed (old.xml:4)",
             "NetTriggerApps: 'racer': listed -> not listed (old.xml:6)",
             "AnimTriggerApps: added 'p\\n::error x::'/'A\\rB' (new.xml:3) [no effect]",
             "1 app changes: 1 loses the profile, 1 loses network value 0; 0 scales change"},
            1},
        // What check calls never matching changes nothing: an entry fixed from a name with an
        // invisible character, or from a leading zero, gains; the old one loses nothing.
        DiffRunRow{"DeadEntriesFixedGainOnly",
                   "old.xml new.xml",
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"com.x&#8203;\"/>\n"
                           "<AppAttributes PackageName=\"com.y\" VersionCode=\"07\"/>\n"
                           "</GameTriggerApps>\n"),
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"com.x\"/>\n"
                           "<AppAttributes PackageName=\"com.y\" VersionCode=\"7\"/>\n"
                           "</GameTriggerApps>\n"),
                   {"GameTriggerApps: 'com.y': not listed -> any activity version '7' (new.xml:5)",
                    "GameTriggerApps: 'com.x': not listed -> any activity (new.xml:4)",
                    "2 apps change: 2 gain the profile; 0 scales change"},
                   1},
        // The system process sees no change, so the status says none; the line says why the added
        // entries are not there. A list name nothing like a list's is not taken for one.
        DiffRunRow{"EntriesInAMisspeltList",
                   "old.xml new.xml",
                   kDiffOld,
                   kDiffOld.substr(0, kDiffOld.rfind("</AppCatalog>")) +
                       "<GameTrigerApps>\n<AppAttributes PackageName=\"kart\"/>\n"
                       "<AppAttributes PackageName=\"blocks\"/>\n</GameTrigerApps>\n"
                       "<netTriggerApps><AppAttributes PackageName=\"kart\"/></netTriggerApps>\n"
                       "<Notes><AppAttributes PackageName=\"kart\"/></Notes>\n</AppCatalog>\n",
                   {"new.xml:7: 'GameTrigerApps' is not a list (did you mean 'GameTriggerApps'?): "
                    "its 2 entries are not loaded, and the host sees nothing of them",
                    "new.xml:11: 'netTriggerApps' is not a list (did you mean 'NetTriggerApps'?): "
                    "its 1 entry is not loaded, and the host sees nothing of it",
                    "0 apps change; 0 scales change"},
                   0},
        // An entry added after a second root is dropped with the rest of the file: the system
        // process sees no change, and the line says why the entry is not there.
        DiffRunRow{"EntryDroppedByAStoppedParse",
                   "old.xml new.xml",
                   kDiffOld,
                   kDiffOld + "<AppCatalog>\n<NetTriggerApps><AppAttributes PackageName=\"kart\"/>"
                              "</NetTriggerApps>\n</AppCatalog>\n",
                   {"new.xml:8: the parser stops here (markup after the root element's end tag: "
                    "\"Extra content at the end of the document\"): the library drops the rest of "
                    "the file, 1 entry with it, and the host sees nothing of it",
                    "0 apps change; 0 scales change"},
                   0},
        // Scales are found by activity alone: a change of one shared activity's value reaches
        // every package listed for it, and the line names them.
        DiffRunRow{"ScaleOfASharedActivity",
                   "old.xml new.xml",
                   catalog("<AnimTriggerApps>\n<AppAttributes PackageName=\"a\" ActivityName=\"U\" "
                           "WindowAnimationScale=\"0.5\"/>\n<AppAttributes PackageName=\"b\" "
                           "ActivityName=\"U\" WindowAnimationScale=\"1\"/>\n</AnimTriggerApps>\n"),
                   catalog("<AnimTriggerApps>\n<AppAttributes PackageName=\"a\" ActivityName=\"U\" "
                           "WindowAnimationScale=\"0.5\"/>\n<AppAttributes PackageName=\"b\" "
                           "ActivityName=\"U\" WindowAnimationScale=\"2\"/>\n</AnimTriggerApps>\n"),
                   {"AnimScalesApps: 'U': window 1 -> 2 for 'a', 'b' (new.xml:5 now wins)",
                    "0 apps change; 1 scale changes"},
                   1},
        // A '<' in a value swallows the entries after it: each loss names its line in the new
        // file and what it falls inside.
        DiffRunRow{
            "LossToALessThanNamesItsCause",
            "old.xml new.xml",
            catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"a\" ActivityName=\"M\"/>\n"
                    "<AppAttributes PackageName=\"b\"/>\n</GameTriggerApps>\n"),
            catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"a\" ActivityName=\"M<T>\"/>\n"
                    "<AppAttributes PackageName=\"b\"/>\n</GameTriggerApps>\n"),
            {"GameTriggerApps: 'b': any activity -> not listed (old.xml:5; new.xml:5 still "
             "writes it, but the parser's repair puts it inside 'T' (line 4) in "
             "GameTriggerApps (line 3), so it is not loaded (zan-gt check says why))",
             "1 app changes: 1 loses the profile; 0 scales change"},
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
                   {"GameTriggerApps: 'racer': 'NULL' (any version) -> any activity (old.xml:4, "
                    "new.xml:4)",
                    "1 app changes: 1 changes where it gets the profile; 0 scales change"},
                   1},
        // Past line 65535 each entry keeps its own line.
        DiffRunRow{"LinesPastTheShortRange",
                   "old.xml new.xml",
                   catalog("<GameTriggerApps>\n" + entriesOneALine(0, 69997) +
                           "<AppAttributes PackageName=\"racer\"/>\n" + entriesOneALine(69997, 10) +
                           "</GameTriggerApps>\n"),
                   catalog("<GameTriggerApps>\n" + entriesOneALine(0, 69997) +
                           "<AppAttributes PackageName=\"racer\" VersionCode=\"3\"/>\n" +
                           entriesOneALine(69997, 10) + "</GameTriggerApps>\n"),
                   {"GameTriggerApps: 'racer': any activity -> any activity version '3' "
                    "(old.xml:70001, new.xml:70001)",
                    "1 app changes: 1 changes where it gets the profile; 0 scales change"},
                   1}));

TEST_F(tool, Diff_JsonNamesEveryField) {
  // A package name that needs escaping in JSON.
  std::string after = kDiffNew;
  after.replace(after.find("PackageName=\"racer\"/>\n</GameTriggerApps>"), 19,
                "PackageName=\"racer\"/><AppAttributes PackageName=\"q&quot;\\\"/>");
  writeFile(dir() + "/old.xml", kDiffOld);
  writeFile(dir() + "/new.xml", after);
  // The system process never sends that name: the entry is an edit without effect, which --all
  // shows.
  ToolRun run = runTool("diff --all --format json old.xml new.xml", dir());
  EXPECT_EQ(run.status, 1) << run.err;
  Json::Value document = parseJson(run.out);
  EXPECT_EQ(document["new"], parseJson(R"({"file": "new.xml", "accepted": true})"));
  ASSERT_EQ(document["changes"].size(), 2u) << run.out;
  EXPECT_EQ(document["changes"][0], parseJson(R"({
      "kind": "changed", "list": "GameTriggerApps", "package": "racer",
      "before": "any activity version '412'", "after": "any activity",
      "removed": [{"activity": null, "version": "412", "line": 4}],
      "added": [{"activity": null, "version": null, "line": 6}],
      "file": "new.xml", "line": 6, "effect": true})"));
  EXPECT_EQ(document["changes"][1]["package"], "q\"\\");
  EXPECT_EQ(document["changes"][1]["kind"], "added");
  EXPECT_EQ(document["changes"][1]["effect"], false);
  EXPECT_EQ(document["summary"],
            "1 app changes: 1 changes where it gets the profile; 0 scales change");
  EXPECT_EQ(document["counts"]["apps"], 1);
  EXPECT_EQ(document["counts"]["lists"]["GameTriggerApps"],
            parseJson(R"({"gained": 0, "lost": 0, "changed": 1})"));
  EXPECT_EQ(document["host_sees_change"], true);
}

TEST_F(tool, Diff_JsonNamesTheListsNotLoaded) {
  writeFile(dir() + "/old.xml", kDiffOld);
  // This catalog has nothing but the misspelt list, so 'racer' is gone from both of its lists as
  // well.
  writeFile(dir() + "/new.xml",
            catalog("<GameTrigerApps><AppAttributes PackageName=\"kart\"/></GameTrigerApps>\n"));
  ToolRun run = runTool("diff --format json old.xml new.xml", dir());
  // The status comes from the loss of 'racer'. Entries that are not loaded do not raise it by
  // themselves, as the EntriesInAMisspeltList row shows with its 0.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(parseJson(run.out)["new"]["not_loaded"], parseJson(R"([{"element": "GameTrigerApps",
      "line": 3, "entries": 1, "meant": "GameTriggerApps"}])"));
}

// Every value survives: bytes that are not UTF-8 and control characters in names, and scales
// the system process gets as NaN or infinity, which are neither null ("none") nor a number.
TEST_F(tool, Diff_JsonKeepsEveryValue) {
  writeFile(dir() + "/old.xml",
            catalog("<AnimTriggerApps><AppAttributes PackageName=\"p\" ActivityName=\"A\" "
                    "WindowAnimationScale=\"1\" TransitionAnimationScale=\"-1\"/>"
                    "</AnimTriggerApps>\n"));
  writeFile(dir() + "/new.xml",
            catalog("<AnimTriggerApps><AppAttributes PackageName=\"p\" ActivityName=\"A\" "
                    "WindowAnimationScale=\"nan\" TransitionAnimationScale=\"-inf\" "
                    "AnimatorDurationScale=\"1e40\"/>"
                    "<AppAttributes PackageName=\"\xff\xfe&#9;&#10;\" ActivityName=\"B\"/>"
                    "</AnimTriggerApps>\n"));
  // The system process never sends the odd name: its entry is an edit without effect, which --all
  // shows.
  ToolRun run = runTool("diff --all --format json old.xml new.xml", dir());
  EXPECT_EQ(run.status, 1) << run.err;
  for (char c : run.out) EXPECT_TRUE(c == '\n' || (c >= ' ' && c < 0x7f)) << int(c);
  Json::Value document = parseJson(run.out);
  ASSERT_EQ(document["changes"].size(), 4u) << run.out;
  EXPECT_EQ(document["changes"][0]["kind"], "added");
  EXPECT_EQ(document["changes"][0]["package"].asString().substr(6), "\t\n");
  std::vector<std::string> scales;
  for (int k = 1; k < 4; ++k) {
    const Json::Value &c = document["changes"][k];
    scales.push_back(c["scale"].asString() + " " + c["before"].toStyledString() +
                     c["after"].toStyledString());
  }
  EXPECT_EQ(scales,
            (std::vector<std::string>{"window 1.0\n\"nan\"\n", "transition -1.0\n\"-inf\"\n",
                                      "animator null\n\"inf\"\n"}));
  EXPECT_EQ(document["counts"]["scales"], 3);
}

}  // namespace
