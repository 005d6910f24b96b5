// zan-gt query end to end: the library's answers on the example catalog and on odd values.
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

// The three arguments have three, two and one fields, so each list meets both a string of the
// shape it matches and strings of other shapes. GameTriggerApps, for example, lists the
// three-field string and turns down the other two by their field count, without naming an entry.
TEST_F(tool, Query_ExampleCatalog) {
  // The path stands in single quotes because the command goes through a shell: a source folder
  // with a blank in its name must stay one argument.
  ToolRun run = runTool("query --catalog '" + std::string(ZAN_GT_SOURCE_DIR) +
                            "/examples/device/system/etc/whitelistedapps.xml' "
                            "com.nimbus.racer/com.nimbus.racer.RaceActivity/412 "
                            "com.tidal.gallery/com.tidal.gallery.Viewer com.nimbus.racer",
                        dir());
  EXPECT_EQ(run.status, 0) << run.err;
  // The whole output is compared, so the order of the blocks (that of the arguments), the order of
  // the lists and the column padding are all fixed here. A new output line or a changed example
  // catalog needs this text changed too. The network value is 0 for the one string NetTriggerApps
  // lists and 1 for the other two.
  EXPECT_EQ(run.out, lines({"'com.nimbus.racer/com.nimbus.racer.RaceActivity/412'",
                            "  ResolutionOverrideApps   listed",
                            "  GameTriggerApps          listed",
                            "  GameColocateApps         not listed: GameColocateApps matches "
                            "package only, the string has three fields",
                            "  AnimTriggerApps          not listed: AnimTriggerApps matches "
                            "package/activity only, the string has three fields",
                            "    scales                 not written: the host keeps its own",
                            "  NetTriggerApps           not listed: NetTriggerApps matches package "
                            "only, the string has three fields",
                            "  network request value    1",
                            "'com.tidal.gallery/com.tidal.gallery.Viewer'",
                            "  ResolutionOverrideApps   not listed: ResolutionOverrideApps needs "
                            "package/activity/version, the string has two fields",
                            "  GameTriggerApps          not listed: GameTriggerApps needs "
                            "package/activity/version, the string has two fields",
                            "  GameColocateApps         not listed: GameColocateApps matches "
                            "package only, the string has two fields",
                            "  AnimTriggerApps          listed",
                            "    window scale           -1 (no value in the catalog)",
                            "    transition scale       -1 (no value in the catalog)",
                            "    animator scale         0",
                            "  NetTriggerApps           not listed: NetTriggerApps matches package "
                            "only, the string has two fields",
                            "  network request value    1",
                            "'com.nimbus.racer'",
                            "  ResolutionOverrideApps   not listed: ResolutionOverrideApps needs "
                            "package/activity/version, the string has one field",
                            "  GameTriggerApps          not listed: GameTriggerApps needs "
                            "package/activity/version, the string has one field",
                            "  GameColocateApps         listed",
                            "  AnimTriggerApps          not listed: AnimTriggerApps needs "
                            "package/activity, the string has one field",
                            "    scales                 not written: the host keeps its own",
                            "  NetTriggerApps           listed",
                            "  network request value    0"}));

  // With -v the library's own log lines appear under the answer they led to. The one-field string
  // shows how fields that are absent are logged: as NULL.
  ToolRun verbose = runTool("query -v --catalog '" + std::string(ZAN_GT_SOURCE_DIR) +
                                "/examples/device/system/etc/whitelistedapps.xml' com.nimbus.racer",
                            dir());
  // The text searched for joins the answer and its two log lines, so they must follow one another
  // directly. The rest of the verbose output is left open.
  EXPECT_NE(verbose.out.find("  NetTriggerApps           listed\n"
                             "      D flattenedString: PackageName com.nimbus.racer ActivityName "
                             "NULL VersionCode NULL\n"
                             "      D Activity NULL whitelisted for NetTriggerApps\n"),
            std::string::npos)
      << verbose.out;
}

// NaN, -0 and infinity are values the library writes; only an untouched float is "not written".
TEST_F(tool, Query_ShowsWhatTheLibraryWroteAndWhyNotListed) {
  writeFile(dir() + "/c.xml", scaleCatalog());
  // Here the option comes after the strings and is joined with '=', where the other tests put it
  // first as a separate word; both forms have to work. The second string misses the listed version
  // by one (411 against 412), and the third drops a letter of com.example.racer, so one gets a
  // version reason and the other a nearest name.
  ToolRun run = runTool(
      "query com.a/com.a.B com.example.racer/x/411 com.example.racr/x/1 "
      "--catalog=c.xml",
      dir());
  // A failed run stops the test here, since its output would only make each search below fail as
  // well.
  ASSERT_EQ(run.status, 0) << run.err;
  // Most of these end right after the value or reason, and the newline pins that end: "inf\n"
  // would not match a value with a remark behind it. They are searched one by one, so neither
  // their order nor the string they belong to is checked.
  for (const char *expected : {
           "    window scale           nan\n",
           "    transition scale       -0\n",
           "    animator scale         inf\n",
           "  GameTriggerApps          not listed: 'com.example.racer' is listed with "
           "VersionCode '412', the string has '411'\n",
           "  GameTriggerApps          not listed: no entry for 'com.example.racr', the nearest "
           "is 'com.example.racer'\n",
           "  ResolutionOverrideApps   not listed: ResolutionOverrideApps holds no entry\n",
       }) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << run.out;
  }
}

// A rejected catalog is answered as the device answers with it, after a first line that says
// so, and the status says it too. The library is asked: nothing listed, no scale written.
TEST_F(tool, Query_RejectedCatalogAnswersAsTheDevice) {
  writeFile(dir() + "/c.xml", "<Catalog/>\n");
  // Two fields is the shape AnimTriggerApps matches, so that list gets as far as "holds no entry".
  // The other lists stop at the field count, and their lines read the same as with an accepted
  // catalog.
  ToolRun run = runTool("query --catalog c.xml com.a/com.a.B", dir());
  EXPECT_EQ(run.status, 2) << run.err;
  // The message on stderr just points to `zan-gt check`; the cause and its line number are in the
  // first line of stdout.
  EXPECT_EQ(run.err, "c.xml: error: rejected by the library; `zan-gt check c.xml` says why\n");
  EXPECT_EQ(run.out,
            lines({"c.xml:1: rejected by the library: the root element is 'Catalog', not "
                   "'AppCatalog' (\"document of the wrong type, root node != root\"); a device "
                   "with this file answers as below",
                   "'com.a/com.a.B'",
                   "  ResolutionOverrideApps   not listed: ResolutionOverrideApps needs "
                   "package/activity/version, the string has two fields",
                   "  GameTriggerApps          not listed: GameTriggerApps needs "
                   "package/activity/version, the string has two fields",
                   "  GameColocateApps         not listed: GameColocateApps matches package "
                   "only, the string has two fields",
                   "  AnimTriggerApps          not listed: AnimTriggerApps holds no entry",
                   "    scales                 not written: the host keeps its own",
                   "  NetTriggerApps           not listed: NetTriggerApps matches package only, "
                   "the string has two fields",
                   "  network request value    1"}));
}

// Past line 65535 the refusal still names the root's own line.
TEST_F(tool, Query_RefusalLinePastTheShortRange) {
  writeFile(dir() + "/c.xml",
            std::string(70000, '\n') + "<Catalog>\n<GameTriggerApps/>\n</Catalog>\n");
  ToolRun run = runTool("query --catalog c.xml com.a", dir());
  EXPECT_EQ(run.status, 2) << run.err;
  // Just the first line is compared; the answers after it are covered by the test above.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "c.xml:70001: rejected by the library: the root element is 'Catalog', not "
            "'AppCatalog' (\"document of the wrong type, root node != root\"); a device with "
            "this file answers as below");
}

// The network check's integers: any nonzero one gives 1 without a lookup, as the library does.
TEST_F(tool, Query_NetworkIntegers) {
  // The trailing blank matters: the loop appends --network directly to this text.
  const std::string catalogFile = "query --catalog '" + std::string(ZAN_GT_SOURCE_DIR) +
                                  "/examples/device/system/etc/whitelistedapps.xml' ";
  struct Row {
    const char *integers;
    int status;
    const char *line;  // the network line, or the start of stderr
  };
  // com.nimbus.racer is listed in NetTriggerApps, so a lookup gives 0, as in the first row.
  // Getting 1 for "1,0" and "0,-7" therefore shows that no lookup took place, and that a negative
  // integer counts as nonzero. The refused rows have too few integers, too many, or one too large:
  // 2147483648 is one more than a 32-bit int holds.
  for (const Row &row : {
           Row{"0,0", 0, "  network request value    0\n"},
           Row{"1,0", 0, "  network request value    1 (integers 1, 0: not looked up)\n"},
           Row{"0,-7", 0, "  network request value    1 (integers 0, -7: not looked up)\n"},
           Row{"0", 64, "zan-gt query: --network: expected FIRST,SECOND (two integers), not '0'\n"},
           Row{"0,2147483648", 64, "zan-gt query: --network: expected FIRST,SECOND"},
           Row{"0,1,2", 64, "zan-gt query: --network: expected FIRST,SECOND"},
       }) {
    ToolRun run = runTool(catalogFile + "--network " + row.integers + " com.nimbus.racer", dir());
    EXPECT_EQ(run.status, row.status) << row.integers << run.err;
    // A refused command line explains itself on stderr and an answer is on stdout, so the expected
    // status picks the stream to search.
    const std::string &where = row.status ? run.err : run.out;
    EXPECT_NE(where.find(row.line), std::string::npos) << row.integers << "\n" << where;
  }
}

// A -1 the catalog writes is a catalog value, though the system process cannot tell it from none:
// the library keeps -1 only when no record naming the activity has the scale.
TEST_F(tool, Query_MinusOneFromTheCatalogIsSaid) {
  // Both texts start with the same -1; the remark in parentheses is what tells a written value
  // from a missing one, so the rows compare it in full.
  const std::string given = "-1 (the catalog gives -1, which the host cannot tell from no value)";
  const std::string none = "-1 (no value in the catalog)";
  struct Row {
    const char *name;
    const char *entries;  // of AnimTriggerApps
    const char *flattened;
    // The full text expected after each scale's label, remark included.
    std::string window, transition, animator;
  };
  // Each row mixes scales that are given with scales that are not, except the last, where none may
  // count as given although the catalog writes a -1. In the first row "-1.0" must print just as
  // "-1" does, because the number is shown and not the catalog's spelling.
  for (const Row &row : {
           Row{"written -1 and -1.0",
               "<AppAttributes PackageName=\"com.a\" ActivityName=\"com.a.B\" "
               "WindowAnimationScale=\"-1\" AnimatorDurationScale=\"-1.0\"/>",
               "com.a/com.a.B", given, none, given},
           // The later record lacks the animator scale: the earlier one's -1 stands.
           Row{"an earlier record gives it",
               "<AppAttributes PackageName=\"com.a\" ActivityName=\"com.a.B\" "
               "AnimatorDurationScale=\"-1\"/><AppAttributes PackageName=\"com.a\" "
               "ActivityName=\"com.a.B\" WindowAnimationScale=\"2\"/>",
               "com.a/com.a.B", "2", none, given},
           // Scale records are looked up by activity alone.
           Row{"another package's record names the activity",
               "<AppAttributes PackageName=\"com.a\" ActivityName=\"Main\"/>"
               "<AppAttributes PackageName=\"com.b\" ActivityName=\"Main\" "
               "TransitionAnimationScale=\"-1\"/>",
               "com.a/Main", none, given, none},
           // "NULL" is text, and names the activity NULL.
           Row{"an ActivityName written NULL",
               "<AppAttributes PackageName=\"com.n\" ActivityName=\"NULL\" "
               "AnimatorDurationScale=\"-1\"/>",
               "com.n/NULL", none, none, given},
           // Listed for any activity, but a record without an ActivityName never answers.
           Row{"no ActivityName",
               "<AppAttributes PackageName=\"com.w\" WindowAnimationScale=\"-1\"/>", "com.w/NULL",
               none, none, none},
       }) {
    writeFile(dir() + "/c.xml",
              catalog(std::string("<AnimTriggerApps>") + row.entries + "</AnimTriggerApps>\n"));
    ToolRun run = runTool("query --catalog c.xml " + std::string(row.flattened), dir());
    ASSERT_EQ(run.status, 0) << row.name << run.err;
    // The search starts at the "listed" line and runs through all three scales. A row whose string
    // is not listed fails, and so does a value shown under another scale's label.
    EXPECT_NE(run.out.find("  AnimTriggerApps          listed\n"
                           "    window scale           " +
                           row.window +
                           "\n"
                           "    transition scale       " +
                           row.transition +
                           "\n"
                           "    animator scale         " +
                           row.animator + "\n"),
              std::string::npos)
        << row.name << "\n"
        << run.out;
  }
}

// Each value of a reason is quoted and what cannot be seen escaped: a near miss on a blank, a
// no-break space or the text NULL reads as what it is. A string past the system process's 1023-byte
// copy is explained by the cut, not by the fields the copy happens to hold.
TEST_F(tool, Query_ReasonsQuoteValuesAndExplainTheCut) {
  const std::string longPackage(1030, 'p'), cutPackage(1023, 'p');
  struct Row {
    const char *name;
    std::string entries;  // of GameTriggerApps
    std::string flattened;
    std::string reason;  // GameTriggerApps' line, after "not listed: "
  };
  for (const Row &row : {
           Row{"a trailing blank", "<AppAttributes PackageName=\"com.x \" VersionCode=\"1\"/>",
               "com.x/A/1", "no entry for 'com.x', the nearest is 'com.x '"},
           Row{"a no-break space", "<AppAttributes PackageName=\"com.x&#160;\" VersionCode=\"1\"/>",
               "com.x/A/1", "no entry for 'com.x', the nearest is 'com.x\\u00A0'"},
           // More than a suggestion's two edits away, and the same to the eye.
           Row{"three trailing blanks",
               "<AppAttributes PackageName=\"com.x   \" VersionCode=\"1\"/>", "com.x/A/1",
               "no entry for 'com.x', the nearest is 'com.x   '"},
           Row{"a trailing zero-width space",
               "<AppAttributes PackageName=\"com.x&#8203;\" VersionCode=\"1\"/>", "com.x/A/1",
               "no entry for 'com.x', the nearest is 'com.x\\u200B'"},
           Row{"a zero-width space",
               "<AppAttributes PackageName=\"com.x\" ActivityName=\"A&#8203;\"/>", "com.x/A/1",
               "'com.x' is listed with ActivityName 'A\\u200B', the string has 'A'"},
           // The text NULL is no wildcard: quoted, it cannot read as one.
           Row{"ActivityName written NULL",
               "<AppAttributes PackageName=\"com.n\" ActivityName=\"NULL\"/>", "com.n/Main/1",
               "'com.n' is listed with ActivityName 'NULL', the string has 'Main'"},
           Row{"fields past the cut", "<AppAttributes PackageName=\"" + longPackage + "\"/>",
               longPackage + "/A/1",
               "GameTriggerApps needs package/activity/version, the string has three fields, but "
               "the host's copy keeps only the string's first 1023 bytes (of 1034), which hold "
               "one field"},
           // The version straddles byte 1023: the copy holds three fields, the last one cut.
           Row{"a version cut", "<AppAttributes PackageName=\"p\" VersionCode=\"4123\"/>",
               "p/" + std::string(1018, 'a') + "/4123",
               "'p' is listed with VersionCode '4123', the string has '41'; the host's copy keeps "
               "only the string's first 1023 bytes (of 1025)"},
           Row{"a package cut", "<AppAttributes PackageName=\"" + longPackage + "\"/>", longPackage,
               "GameTriggerApps needs package/activity/version, the string has one "
               "field"},
       }) {
    writeFile(dir() + "/c.xml",
              catalog("<GameTriggerApps>" + row.entries + "</GameTriggerApps>\n"));
    ToolRun run = runTool("query --catalog c.xml '" + row.flattened + "'", dir());
    ASSERT_EQ(run.status, 0) << row.name << run.err;
    EXPECT_NE(run.out.find("  GameTriggerApps          not listed: " + row.reason + "\n"),
              std::string::npos)
        << row.name << "\n"
        << run.out.substr(0, 2000);
  }
}

// A value from the command line or the catalog cannot start a line of its own.
TEST_F(tool, Query_ValuesArePrintedEscaped) {
  // The line break is written as &#10; because XML turns a literal one in an attribute into a
  // blank, while the reference survives as a real newline. The package is the same as in the
  // query, so the two differ in the activity and the reason has the catalog's value to quote.
  writeFile(
      dir() + "/c.xml",
      catalog("<GameTriggerApps><AppAttributes PackageName=\"com.a\" "
              "ActivityName=\"x&#10;::error::forged\" VersionCode=\"1\"/></GameTriggerApps>"));
  // printf turns the \n into a real newline inside the argument. The shell strips newlines from
  // the end of $(...) alone, so this inner one stays, and the double quotes keep the result one
  // argument.
  ToolRun run = runTool("query --catalog c.xml \"$(printf 'com.a/y\\n::error::forged/1')\"", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  // Either value printed raw would put "::error" at the start of a line, where GitHub Actions, for
  // one, reads it as a command.
  EXPECT_EQ(run.out.find("\n::error"), std::string::npos) << run.out;
  // The heading must still show the value, with the newline as a backslash and an n; leaving the
  // value out would pass the check above but not this one.
  EXPECT_NE(run.out.find("'com.a/y\\n::error::forged/1'\n"), std::string::npos) << run.out;
}

}  // namespace
