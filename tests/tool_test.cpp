// Runs the built zan-gt as a subprocess: check's verdict, output and exit codes on small
// catalogs, query on the example catalog, the example replay against its golden timeline, and
// what replay does with a bad script. The linter's and the script parser's cases run in-process
// in catalog_lint_test and replay_script_test.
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
#include <json/reader.h>
#include <json/value.h>

#include "sim/device_root.h"

namespace {

// What one run of the tool leaves behind. status is the exit code, or -1 when the shell did not
// exit normally; the two strings hold the captured streams whole, so tests can compare them byte
// for byte.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, with no error. A missing golden file or
// capture therefore shows up as a mismatch in the caller's comparison, not as a failure here.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and a tool
// started next reads the whole content. NUL bytes inside content are written too, which the UTF-16
// and NUL-byte cases need.
void writeFile(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// `arguments` go through the shell; the tool runs in `directory`, its output is captured in
// `scratch` (the source tree is never written).
ToolRun runTool(const std::string &arguments, const std::string &directory,
                const std::string &scratch = "") {
  // Without scratch the captures go into the working directory. The golden test passes its own
  // scratch folder because it runs inside the source tree.
  std::string capture = scratch.empty() ? directory : scratch;
  std::string out = capture + "/.stdout", err = capture + "/.stderr";
  // The paths are single-quoted but arguments is not, so a caller can pass several words and must
  // quote its own paths. The shell opens the redirections after the cd, so a relative capture path
  // would be resolved from the new directory.
  std::string command = "cd '" + directory + "' && '" + std::string(ZAN_GT_TOOL_PATH) + "' " +
                        arguments + " >'" + out + "' 2>'" + err + "'";
  int status = system(command.c_str());
  // Initialisers in braces are evaluated left to right, and both captures are read here before
  // they are removed below. When system itself fails it returns -1, which does not count as a
  // normal exit, so status becomes -1 too.
  ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  // Removing the captures keeps them out of the folder the test works in and stops a later run
  // that never opens them from picking up old output.
  remove(out.c_str());
  remove(err.c_str());
  return run;
}

// Ends each text with a newline, as the tool ends its lines. An empty vector gives an empty
// string, so a row that lists no output demands that stdout be exactly empty.
std::string lines(const std::vector<std::string> &texts) {
  std::string joined;
  for (const std::string &text : texts) joined += text + "\n";
  return joined;
}

std::string catalog(const std::string &body) {
  return "<?xml version=\"1.0\"?>\n<AppCatalog>\n" + body + "</AppCatalog>\n";
}

// The tool must never leave ZAN_GT_ROOT pointing at a removed folder for the next test.
class tool : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so tests do not share files through this
  // folder. Its path serves as the working directory of most runs, which lets the expected
  // messages use short relative names such as c.xml.
  zangt::sim::DeviceRoot scratch_;
  const std::string &dir() const { return scratch_.path(); }
};

// One catalog and what check must say about it. In these rows status is 2 when the library refuses
// the file, 1 when there is an error, and 0 otherwise; strictStatus differs from it only where
// there are warnings but no error, as in RepairedMarkup (0 and 1).
struct CheckRow {
  // Becomes the last part of the test's name, so it must be unique within the suite and made of
  // letters, digits and underscores.
  const char *name;
  std::string xml;
  std::vector<std::string> diagnostics;  // between the verdict line and the summary
  const char *summary;                   // what the library holds; "" when it refused the file
  const char *count;
  int status;
  int strictStatus;
};

// googletest finds this overload by argument type when it prints a parameter. Without it a failing
// row would be shown as a dump of the struct's bytes.
void PrintTo(const CheckRow &row, std::ostream *os) { *os << row.name; }

class tool_check : public tool, public ::testing::WithParamInterface<CheckRow> {};

// Builds the complete expected stdout in the tool's order: verdict, diagnostics, summary, count.
// Since the text is compared whole, an additional or reordered diagnostic fails the row. The same
// file is then checked again with --strict, where only the exit status is compared.
TEST_P(tool_check, Check_Diagnostics) {
  const CheckRow &row = GetParam();
  writeFile(dir() + "/c.xml", row.xml);
  ToolRun run = runTool("check c.xml", dir());
  std::vector<std::string> expected;
  // A refused file has no verdict line. For status 2 an empty string is pushed and popped again at
  // once, so the expected output starts with the diagnostics.
  expected.push_back(row.status == 2 ? "" : "c.xml: accepted by the library");
  if (expected.back().empty()) expected.pop_back();
  expected.insert(expected.end(), row.diagnostics.begin(), row.diagnostics.end());
  // The summary is tested for being empty, not for being null, so a row must give "" and never
  // leave the pointer null.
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
                 .diagnostics = {"c.xml:3: note: no scale attribute: the host gets -1 for every "
                                 "scale of 'l/h'"},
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

// Covers the ways a command can fail before it has a result. These all exit with 2 and keep stdout
// empty where it is checked, so a script reading stdout does not mistake a message for a result;
// asking for help is a success and prints to stdout.
TEST_F(tool, Check_UnreadableFileAndUsage) {
  ToolRun missing = runTool("check missing.xml", dir());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "missing.xml: error: cannot read: no such file\n");
  EXPECT_EQ(missing.out, "");

  // This file is readable but has the wrong root element, so the failure comes from the library's
  // refusal and not from opening the file. query gives no reason itself and points to check.
  writeFile(dir() + "/wrong.xml", "<Catalog/>\n");
  ToolRun rejected = runTool("query --catalog wrong.xml com.a", dir());
  EXPECT_EQ(rejected.status, 2);
  EXPECT_EQ(rejected.err,
            "wrong.xml: error: rejected by the library; `zan-gt check wrong.xml` says why\n");

  // The empty string runs the tool with no arguments at all. The others are a command without its
  // operand, an unknown option and an unknown command.
  for (const char *arguments :
       {"", "check", "check --bogus c.xml", "frobnicate", "replay", "query"}) {
    ToolRun usage = runTool(arguments, dir());
    EXPECT_EQ(usage.status, 2) << arguments;
    EXPECT_EQ(usage.out, "") << arguments;
    EXPECT_NE(usage.err.find("usage: zan-gt"), std::string::npos) << arguments;
  }
  for (const char *arguments : {"--help", "check --help", "query --help", "replay --help"}) {
    ToolRun help = runTool(arguments, dir());
    EXPECT_EQ(help.status, 0) << arguments;
    // rfind with position 0 can match only at the start, so this demands that the help begins with
    // the usage line, where the error case above accepts it anywhere in stderr.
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
  // Only the exit status and the entry count are compared, not the 5000 characters themselves: an
  // entry lost while the dump is read back would change the count.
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
  // The first text is the library's own log line for the entry, which shows NULL for the
  // VersionCode that was left out. The second is the list it holds afterwards, where both unfilled
  // fields print as nothing, so the spaces around them are part of the expected text.
  EXPECT_NE(run.out.find("  I Identified pname n aname a vcode NULL in NetTriggerApps whitelist\n"),
            std::string::npos);
  // The record keeps the empty placeholder, not the activity it was given.
  EXPECT_NE(run.out.find(
                "  NetTriggerApps\n  PackageName n ActivityName  VersionCode \n  AnimScalesApps\n"),
            std::string::npos)
      << run.out;
}

// The number of fields between slashes decides which lists can match. The three strings have
// three, two and one field, so each list is seen both refusing a string for its shape and, where
// the example catalog lists it, accepting one. The catalog path is absolute because the tool runs
// in the scratch folder.
TEST_F(tool, Query_ExampleCatalog) {
  ToolRun run = runTool("query --catalog '" + std::string(ZAN_GT_SOURCE_DIR) +
                            "/examples/device/system/etc/whitelistedapps.xml' "
                            "com.nimbus.racer/com.nimbus.racer.RaceActivity/412 "
                            "com.tidal.gallery/com.tidal.gallery.Viewer com.nimbus.racer",
                        dir());
  EXPECT_EQ(run.status, 0) << run.err;
  // The network request value is 0 when NetTriggerApps lists the string and 1 when it does not:
  // com.nimbus.racer alone gets 0, but the same package with activity and version gets 1, because
  // that list compares the package only. A scale of -1 means that the catalog gives no value,
  // while the animator scale of 0 is a real one.
  EXPECT_EQ(run.out, lines({"com.nimbus.racer/com.nimbus.racer.RaceActivity/412",
                            "  ResolutionOverrideApps   listed",
                            "  GameTriggerApps          listed",
                            "  GameColocateApps         not listed: GameColocateApps matches "
                            "package only, the string has three fields",
                            "  AnimTriggerApps          not listed: AnimTriggerApps matches "
                            "package/activity only, the string has three fields",
                            "  NetTriggerApps           not listed: NetTriggerApps matches package "
                            "only, the string has three fields",
                            "  network request value    1",
                            "com.tidal.gallery/com.tidal.gallery.Viewer",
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
                            "com.nimbus.racer",
                            "  ResolutionOverrideApps   not listed: ResolutionOverrideApps needs "
                            "package/activity/version, the string has one field",
                            "  GameTriggerApps          not listed: GameTriggerApps needs "
                            "package/activity/version, the string has one field",
                            "  GameColocateApps         listed",
                            "  AnimTriggerApps          not listed: AnimTriggerApps needs "
                            "package/activity, the string has one field",
                            "  NetTriggerApps           listed",
                            "  network request value    0"}));

  // With -v the library's log lines appear below the list whose lookup produced them. The search
  // text spans the result line and both log lines, so it also checks that they stay together and
  // in this order.
  ToolRun verbose = runTool("query -v --catalog '" + std::string(ZAN_GT_SOURCE_DIR) +
                                "/examples/device/system/etc/whitelistedapps.xml' com.nimbus.racer",
                            dir());
  EXPECT_NE(verbose.out.find("  NetTriggerApps           listed\n"
                             "      D flattenedString: PackageName com.nimbus.racer ActivityName "
                             "NULL VersionCode NULL\n"
                             "      D Activity NULL whitelisted for NetTriggerApps\n"),
            std::string::npos)
      << verbose.out;
}

// Pids and thread ids of the spawned processes change from run to run.
std::string normalise(const std::string &timeline) {
  std::string out;
  // Group 1 is the pid and group 2 the whole list of thread ids, each with a leading space, which
  // the string stream below splits up again.
  const std::regex spawned("spawned process (\\d+) with \\d+ threads:((?: \\d+)+)");
  std::map<std::string, std::string> names;
  int process = 0;
  for (std::sregex_iterator it(timeline.begin(), timeline.end(), spawned), end; it != end; ++it) {
    // Processes are numbered in the order they appear in the timeline, so the names depend on the
    // script and not on the numbers the system hands out.
    std::string p = "P" + std::to_string(++process);
    names[(*it)[1]] = p;
    std::istringstream tids((*it)[2]);
    int thread = 0;
    for (std::string tid; tids >> tid;) {
      // The first thread of a process has the pid as its id, and the pid is already in the map, so
      // it keeps the plain process name and only uses up a thread number. For pid 500 with threads
      // 500 and 501 the names are P1 and P1T2; there is no P1T1.
      if (!names.count(tid))
        names[tid] = p + "T" + std::to_string(++thread);
      else
        ++thread;
    }
  }
  // Only the lines that name them: a pid may equal a lock handle elsewhere in the timeline.
  std::istringstream in(timeline);
  out.clear();
  // getline drops the newline and one is added back to each line, so the result ends in a newline
  // even if the timeline did not.
  for (std::string line; std::getline(in, line);) {
    if (line.find("spawned process") != std::string::npos || line.rfind("      proc   ", 0) == 0) {
      for (const auto &[number, name] : names) {
        // The word boundaries keep 50 from matching inside 500. They also protect names already
        // put in: the 2 of P1T2 follows a letter, so a later round for the number 2 leaves it
        // alone. Thus proc/501/sched_group_id becomes proc/P1T2/sched_group_id.
        line = std::regex_replace(line, std::regex("\\b" + number + "\\b"), name);
      }
    }
    out += line + "\n";
  }
  return out;
}

// The tool runs in the source tree so that the root and the script can be named by relative paths,
// while its output is captured in the scratch folder.
TEST_F(tool, Replay_ExampleSessionMatchesGolden) {
  ToolRun run = runTool("replay --root examples/device examples/device/session.replay",
                        ZAN_GT_SOURCE_DIR, dir());
  // This must stop the test on failure: going on would let the update below replace the golden
  // file with the output of a broken run.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string golden = std::string(ZAN_GT_SOURCE_DIR) + "/tests/golden/session.replay.out";
  std::string actual = normalise(run.out);
  // Being set is enough, even to an empty value. The golden file is rewritten before it is
  // compared, so the comparison then passes whatever the output was; the changed file has to be
  // read before it is kept.
  if (getenv("ZAN_GT_UPDATE_GOLDEN")) writeFile(golden, actual);
  EXPECT_EQ(actual, readFile(golden)) << "set ZAN_GT_UPDATE_GOLDEN=1 to rewrite " << golden;
  // The escape character starts terminal colour codes. Output here goes to a file and not to a
  // terminal, so none may appear. The raw output is searched, not the normalised one.
  EXPECT_EQ(run.out.find('\033'), std::string::npos) << "colour on a pipe";
}

// The parser's cases are in replay_script_test; here, what the command does with its errors.
TEST_F(tool, Replay_BadScriptPlaysNothing) {
  writeFile(dir() + "/s.replay", "init\n# fine\nstrat com.a/b/1\n\nexplode\n");
  ToolRun run = runTool("replay s.replay", dir());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "") << "nothing is played when a line is wrong";
  EXPECT_EQ(run.err,
            "s.replay:3: error: unknown event 'strat' (did you mean 'start'?)\n"
            "s.replay:5: error: unknown event 'explode'\n");
}

// Plays a spawned process, a start, a scale request and a network request with no catalog at all,
// to pin down what the timeline says when the library has nothing to match.
TEST_F(tool, Replay_SpawnedProcessOutsideTheCatalogIsNotWritten) {
  writeFile(dir() + "/s.replay",
            "set persist.debug.gtlogs_enable 0\ninit\nprocess-start com.a threads 2\n"
            "start (null)\nscale com.a/b window\nnetwork com.a\n");
  ToolRun run = runTool("replay s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  // Logging off and an empty device: no log line, no write, the scale left, value 1 sent.
  std::string out = normalise(run.out);
  // The six-space prefix and the word log mark a line from the library's log; the script turned
  // the log off before init, so there must be none.
  EXPECT_EQ(out.find("      log "), std::string::npos) << out;
  // The first thread appears under the process name P1 and the second as P1T2, as normalise()
  // names them. Both get a line even though nothing was written to either file.
  EXPECT_NE(out.find("      proc   proc/P1/sched_group_id: not written\n"
                     "      proc   proc/P1T2/sched_group_id: not written\n"),
            std::string::npos)
      << out;
  // The number before an event is its line in the script. No flags were given for this start, and
  // they show as 0x0.
  EXPECT_NE(out.find("   4  start (null)\n      flags  0x0 unchanged\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      scale  not written: the host keeps its own value\n"),
            std::string::npos);
  EXPECT_NE(out.find("(network request value 1)"), std::string::npos) << out;
}

// Flags are 32-bit words: values from 2^31 up are read whole on every target, 32-bit ones too.
TEST_F(tool, Replay_FlagsTakeTheWhole32Bits) {
  // 0x80000000 is 2^31, the first value that does not fit a signed 32-bit integer, and 4294967295
  // is 2^32 - 1, the largest that fits 32 bits. -2147483648 has the same bit pattern as 2^31, so
  // it must print as 0x80000000 too.
  writeFile(dir() + "/s.replay",
            "set persist.debug.gtlogs_enable 0\ninit\nstart com.a/b/1 0x80000000\n"
            "start com.a/b/1 4294967295\nstart com.a/b/1 -2147483648\n");
  ToolRun run = runTool("replay s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char *expected :
       {"   3  start com.a/b/1 0x80000000\n      flags  0x80000000 unchanged\n",
        "   4  start com.a/b/1 4294967295\n      flags  0xffffffff unchanged\n",
        "   5  start com.a/b/1 -2147483648\n      flags  0x80000000 unchanged\n"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << run.out;
  }
  // 4294967296 is 2^32, one more than 32 bits can hold. It must be refused as a script error with
  // status 2 and not wrap round to 0.
  writeFile(dir() + "/s.replay", "start com.a/b/1 4294967296\n");
  run = runTool("replay s.replay", dir());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "s.replay:1: error: flags '4294967296' is not an integer (decimal, or hex with 0x)\n");
}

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

// One diff run. status is 0 when the catalogs have the same effect, 1 when something changes, and
// 2 when the arguments are wrong or a file cannot be read. The rows are initialised by position,
// so the order of the fields matters.
struct DiffRunRow {
  const char *name;
  const char *arguments;
  // Both files are written for each row, even when arguments names only one of them or some other
  // path.
  std::string before, after;  // written as old.xml and new.xml
  std::vector<std::string> out;
  int status;
};

// This suite is instantiated without a name function, so googletest numbers its tests; the row's
// name is visible only through this printer.
void PrintTo(const DiffRunRow &row, std::ostream *os) { *os << row.name; }

class tool_diff : public tool, public ::testing::WithParamInterface<DiffRunRow> {};

// Rows with status 2 list no output, so they also check that nothing reaches stdout. What the tool
// wrote to stderr is shown only when the comparison fails.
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
        DiffRunRow{"OneFileIsUsage", "old.xml", kDiffOld, kDiffOld, {}, 2},
        DiffRunRow{"UnknownFormat", "--format yaml old.xml new.xml", kDiffOld, kDiffNew, {}, 2}));

// A parse error is recorded with the text that caused it, but the function still returns, so the
// caller's own comparisons run and may fail as well. newCharReader hands over ownership, hence the
// unique_ptr.
Json::Value parseJson(const std::string &text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      << errors << text;
  return value;
}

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
  // Stops the test if the count is off, since the checks below index the two changes.
  ASSERT_EQ(document["changes"].size(), 2u) << run.out;
  // The whole object is compared, so a field added to or dropped from the output fails here. An
  // attribute that is left out is null in its own field but a star in the before and after forms.
  EXPECT_EQ(document["changes"][0], parseJson(R"({
      "kind": "changed", "list": "GameTriggerApps", "package": "racer", "activity": null,
      "version": null, "before": "racer/*/412", "after": "racer/*/*", "file": "new.xml",
      "line": 6, "effect": true})"));
  // The value has gone through XML unescaping, JSON escaping and JSON parsing, and must come out
  // as the original three characters.
  EXPECT_EQ(document["changes"][1]["package"], "q\"\\");
  EXPECT_EQ(document["changes"][1]["kind"], "added");
  EXPECT_EQ(document["summary"],
            "2 apps change: 1 gains the profile, 1 changes where it gets the "
            "profile; 0 scales change");
}

}  // namespace

// ---- query, replay and the command line tell the whole truth ----

namespace {

// Three scales at the edges of float: not a number, negative zero, and 1e40, which exceeds the
// largest float of about 3.4e38 and becomes infinity. The racer entry names a version but no
// activity, and there is no ResolutionOverrideApps list, so that query has different reasons to
// give.
std::string scaleCatalog() {
  return catalog(
      "<AnimTriggerApps><AppAttributes PackageName=\"com.a\" ActivityName=\"com.a.B\" "
      "WindowAnimationScale=\"nan\" TransitionAnimationScale=\"-0\" "
      "AnimatorDurationScale=\"1e40\"/></AnimTriggerApps>\n"
      "<GameTriggerApps><AppAttributes PackageName=\"com.example.racer\" "
      "VersionCode=\"412\"/></GameTriggerApps>\n"
      "<GameColocateApps><AppAttributes PackageName=\"com.a\"/></GameColocateApps>\n");
}

}  // namespace

// NaN, -0 and infinity are values the library writes; only an untouched float is "not written".
TEST_F(tool, Query_ShowsWhatTheLibraryWroteAndWhyNotListed) {
  writeFile(dir() + "/c.xml", scaleCatalog());
  // The first string matches and shows the scales. The second fails on the version alone, since
  // its entry has no ActivityName and so accepts x. The third is one letter short of a listed
  // package and gets the nearest name. The option comes after the strings and is written with an
  // equals sign.
  ToolRun run = runTool(
      "query com.a/com.a.B com.example.racer/x/411 com.example.racr/x/1 "
      "--catalog=c.xml",
      dir());
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char *expected : {
           "    window scale           nan\n",
           "    transition scale       -0\n",
           "    animator scale         inf\n",
           "  GameTriggerApps          not listed: com.example.racer is listed with VersionCode "
           "412, the string has 411\n",
           "  GameTriggerApps          not listed: no entry for com.example.racr, the nearest is "
           "com.example.racer\n",
           "  ResolutionOverrideApps   not listed: ResolutionOverrideApps holds no entry\n",
       }) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << run.out;
  }
}

// One state of the device's catalog and the line that replay must print about it.
struct CatalogLineRow {
  const char *name;
  // A null pointer and "" are different cases: for null no file is made, while "" makes an empty
  // file, which is found and then rejected.
  const char *catalog;  // nullptr: none in the root
  const char *line;
};

class tool_catalog_line : public tool, public ::testing::WithParamInterface<CatalogLineRow> {};

// Said at every init even with the library's log off; the counts are the library's own lists.
TEST_P(tool_catalog_line, Replay_CatalogLineAtInit) {
  std::string root = dir() + "/device";
  writeFile(dir() + "/s.replay", "set persist.debug.gtlogs_enable 0\ninit\ndeinit\ninit\ndeinit\n");
  mkdir(root.c_str(), 0755);
  if (GetParam().catalog) {
    // mkdir makes one level at a time, so the parents have to come first.
    mkdir((root + "/system").c_str(), 0755);
    mkdir((root + "/system/etc").c_str(), 0755);
    writeFile(root + "/system/etc/whitelistedapps.xml", GetParam().catalog);
  }
  ToolRun run = runTool("replay --root device s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  std::string line = std::string("      tool   ") + GetParam().line + "\n";
  // Event and line are searched as one text, so the catalog line must come directly after its
  // init.
  EXPECT_NE(run.out.find("   2  init\n" + line), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("   4  init\n" + line), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("      log "), std::string::npos) << run.out;
}

// In the Loaded row the entry without PackageName is not counted, which leaves two in
// GameColocateApps and one in NetTriggerApps. Package a is in both lists and counts once in each,
// so the total is 3 entries.
INSTANTIATE_TEST_SUITE_P(
    tool, tool_catalog_line,
    ::testing::Values(
        CatalogLineRow{"None", nullptr, "no catalog at system/etc/whitelistedapps.xml"},
        CatalogLineRow{"WrongRoot", "<Catalog/>\n",
                       "catalog system/etc/whitelistedapps.xml: rejected by the library "
                       "(document of the wrong type, root node != root)"},
        CatalogLineRow{"Empty", "",
                       "catalog system/etc/whitelistedapps.xml: rejected by the library "
                       "(Document not parsed successfully)"},
        CatalogLineRow{"Loaded",
                       "<AppCatalog><GameColocateApps><AppAttributes PackageName=\"a\"/>"
                       "<AppAttributes PackageName=\"b\"/><AppAttributes/></GameColocateApps>"
                       "<NetTriggerApps><AppAttributes PackageName=\"a\"/></NetTriggerApps>"
                       "</AppCatalog>\n",
                       "catalog system/etc/whitelistedapps.xml: 2 lists, 3 entries"}),
    [](const ::testing::TestParamInfo<CatalogLineRow> &info) {
      return std::string(info.param.name);
    });

// The library's writes must stay in the copy, and nothing in it may block the process start.
TEST_F(tool, Replay_RootCopyRefusesLinksOutAndSpecialFiles) {
  std::string root = dir() + "/device";
  // The empty name creates the root itself, and each parent stands before its children because
  // mkdir does not create missing parents.
  for (const char *folder : {"", "/system", "/system/etc", "/proc", "/proc/77", "/proc/77/task"})
    mkdir((root + folder).c_str(), 0755);
  // The link replaces the catalog file and leads to the scratch folder, which is the parent of the
  // root and so lies outside it.
  ASSERT_EQ(symlink(dir().c_str(), (root + "/system/etc/whitelistedapps.xml").c_str()), 0);
  // Opening a FIFO for writing normally waits until somebody opens it for reading. A write to this
  // group file would therefore hang the tool, which is why it has to be refused before anything is
  // played.
  ASSERT_EQ(mkfifo((root + "/proc/77/sched_group_id").c_str(), 0644), 0);
  writeFile(dir() + "/s.replay", "init\nprocess-start com.a pid 77\n");
  ToolRun run = runTool("replay --root device s.replay", dir());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // Both problems are named in one run, each with its path and reason, followed by one closing
  // line. The text is compared whole, so the order, proc before system, is part of the
  // expectation.
  EXPECT_EQ(run.err,
            "zan-gt replay: refused device/proc/77/sched_group_id: a FIFO (named pipe), not a "
            "regular file\n"
            "zan-gt replay: refused device/system/etc/whitelistedapps.xml: a symbolic link to " +
                dir() +
                ", which leaves the copy (the library's writes would follow it)\n"
                "zan-gt replay: --root device cannot be copied whole; nothing was played\n");
}

// One thread lives through both colocation passes: two writes, though inotify merges the two
// identical events when neither was read yet.
TEST_F(tool, Replay_OneThreadWrittenTwice) {
  // The process has a single task whose id equals the pid, so a colocation pass has one thread to
  // write.
  std::string root = dir() + "/device";
  for (const char *folder : {"", "/system", "/system/etc", "/proc", "/proc/4242", "/proc/4242/task",
                             "/proc/4242/task/4242"})
    mkdir((root + folder).c_str(), 0755);
  writeFile(root + "/proc/4242/sched_group_id", "");
  writeFile(root + "/system/etc/whitelistedapps.xml",
            catalog("<GameColocateApps><AppAttributes PackageName=\"com.a\"/></GameColocateApps>"));
  // The pid is given by the script and its files are part of the root, so no process is spawned
  // and the output needs no normalising.
  writeFile(dir() + "/s.replay", "init\nprocess-start com.a pid 4242\ndeinit\n");
  ToolRun run = runTool("replay --root device s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  // Two passes write the same value to the same file. They share one line in the timeline, and the
  // count in brackets is what shows that the second one took place.
  EXPECT_NE(run.out.find("      proc   proc/4242/sched_group_id <- \"4242\" (2 writes)\n"),
            std::string::npos)
      << run.out;
}

// Without a pipe or a fork there is no process: the timeline says so and the library is not
// called with pid -1. The descriptor limit that leaves the tool just short of a pipe depends on
// the build, so the limit rises until the child starts.
TEST_F(tool, Replay_ProcessThatCannotBeSpawnedIsNotStarted) {
  writeFile(dir() + "/s.replay",
            "set persist.debug.gtlogs_enable 0\ninit\nprocess-start com.a threads 2\n");
  const std::string event = "   3  process-start com.a threads 2\n";
  // Both must be true at the end. If the loop never met the refusal, or never got as far as a
  // child, the checks inside it would not have proved anything.
  bool refused = false, spawned = false;
  // Starts at 3, which leaves room for the standard streams only, and adds one descriptor per
  // round. The low limits are skipped, then come those where the tool runs but gets no pipe, and
  // the first successful spawn ends the loop.
  for (int limit = 3; limit < 64 && !spawned; ++limit) {
    // The shell opens its redirections before the limit applies.
    std::string command = "cd '" + dir() + "' && (ulimit -n " + std::to_string(limit) +
                          " && exec '" + ZAN_GT_TOOL_PATH +
                          "' replay s.replay) >.stdout 2>/dev/null";
    if (system(command.c_str()) != 0) continue;  // too few descriptors to load the library
    std::string out = readFile(dir() + "/.stdout");
    EXPECT_EQ(out.find("spawned process -1"), std::string::npos) << out;
    size_t at = out.find(event);
    ASSERT_NE(at, std::string::npos) << out;
    // Everything after the event's own line. The event is the last in the script, so this is all
    // that the tool reports about it.
    std::string timeline = out.substr(at + event.size());
    spawned = timeline.rfind("      tool   spawned process ", 0) == 0;
    if (!spawned) {
      // Compared to the end of the output, so the failure message must be the only consequence: no
      // process files and no library call follow it.
      EXPECT_EQ(timeline,
                "      tool   could not spawn a process with 2 threads: pipe: Too many open "
                "files; activity_trigger_process_start not called\n");
      refused = true;
    }
  }
  EXPECT_TRUE(refused) << "no descriptor limit stopped the pipe";
  EXPECT_TRUE(spawned);
}

// Interrupted in the middle of a session (its output blocked on a full pipe), the tool removes
// its device root and ends as the signal would have ended it.
TEST_F(tool, Replay_SignalRemovesTheDeviceRoot) {
  std::string script;
  for (int i = 0; i < 20000; ++i) script += "unset k\n";  // far more output than a pipe holds
  writeFile(dir() + "/long.replay", script);
  // A temporary folder of its own, handed to the tool through TMPDIR, so that whatever the tool
  // leaves behind can be listed without meeting files of other programs.
  const std::string tmp = dir() + "/tmp";
  mkdir(tmp.c_str(), 0755);
  for (int signal : {SIGINT, SIGTERM}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    if (child == 0) {
      // Once stdout is the pipe's write end, both original descriptors are closed, so the tool
      // does not inherit another end of its own output pipe.
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("TMPDIR", tmp.c_str(), 1);
      if (chdir(dir().c_str()) == 0) {
        // Executed directly and not through a shell, so that child is the tool's own pid: the
        // signal reaches it, and waitpid reports how the tool itself ended.
        execl(ZAN_GT_TOOL_PATH, "zan-gt", "replay", "long.replay", static_cast<char *>(nullptr));
      }
      // Reached only when chdir or execl failed. _exit ends the copy of the test program at once,
      // without running the remaining tests or flushing buffers it shares with the parent.
      _exit(127);
    }
    // The parent must give up its write end. Otherwise the read below would wait for ever if the
    // child ended without writing, instead of returning 0 and failing the test.
    close(out[1]);
    // The first byte comes only once the root is made and the handler is in place.
    char byte;
    // One byte is read and no more, so the pipe fills up and the tool is stopped in the middle of
    // a write when the signal arrives.
    EXPECT_EQ(read(out[0], &byte, 1), 1);
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    // Closed only after the child has ended. Closing it earlier would break the pipe, and the tool
    // could then end because of that and not because of the signal.
    close(out[0]);
    // The tool has to die from the signal itself. An ordinary exit, even with a code such as 130,
    // does not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    std::vector<std::string> left;
    if (DIR *folder = opendir(tmp.c_str())) {
      while (const dirent *entry = readdir(folder)) {
        // Leaves out the entries . and .., which every folder has, along with any other name that
        // starts with a dot.
        if (entry->d_name[0] != '.') left.push_back(entry->d_name);
      }
      closedir(folder);
    }
    EXPECT_EQ(left, std::vector<std::string>()) << signal;
  }
}

TEST_F(tool, Replay_ScriptMustBeARegularTextFile) {
  mkdir((dir() + "/folder.replay").c_str(), 0755);
  // Opening a FIFO for reading waits for a writer, and there is none. The tool has to recognise
  // the file type first, or this test would hang.
  mkfifo((dir() + "/fifo.replay").c_str(), 0644);
  writeFile(dir() + "/nul.replay", std::string("init\nstart a\0b\n", 14));
  // A script with only a comment is valid: the status is 0 and stderr stays empty. The remark that
  // nothing was played goes to stdout and is checked after the loop.
  writeFile(dir() + "/empty.replay", "# only a comment\n");
  struct Row {
    const char *script;
    int status;
    std::string err;
  };
  for (const Row &row : {
           Row{"folder.replay", 2, "folder.replay: error: cannot read: a directory, not a file\n"},
           Row{"fifo.replay", 2,
               "fifo.replay: error: cannot read: a FIFO (named pipe), not a regular file\n"},
           Row{"missing.replay", 2, "missing.replay: error: cannot read: no such file\n"},
           Row{"nul.replay", 2,
               "nul.replay:2: error: a NUL byte at column 8: the script is not text\n"},
           Row{"empty.replay", 0, ""},
       }) {
    ToolRun run = runTool(std::string("replay ") + row.script, dir());
    EXPECT_EQ(run.status, row.status) << row.script;
    EXPECT_EQ(run.err, row.err) << row.script;
  }
  ToolRun empty = runTool("replay empty.replay", dir());
  EXPECT_NE(empty.out.find("tool: the script holds no event: nothing was played\n"),
            std::string::npos)
      << empty.out;
}

// The forms users type from habit, and the standard messages for what is missing.
TEST_F(tool, CommandLine_OptionForms) {
  // The same catalog is put in two places: c.xml for the rows that name it, and the scratch root
  // for the row that runs query without --catalog.
  writeFile(dir() + "/c.xml", scaleCatalog());
  writeFile(dir() + "/s.replay", "init\n");
  scratch_.writeCatalog(scaleCatalog());  // query's default, under ZAN_GT_ROOT
  // An empty piece is found in any text, so "" in inOut or inErr leaves that stream unchecked; it
  // does not demand that the stream be empty.
  struct Row {
    const char *arguments;
    int status;
    const char *inOut;  // a piece of stdout, or ""
    const char *inErr;  // a piece of stderr, or ""
  };
  // The rows place options before and after the operands and give values both with a space and
  // with an equals sign. After a bare -- the next word is an operand even if it starts with a
  // dash, so -v is looked up as a package. An option at the end without its value is reported
  // under the command it belongs to.
  for (const Row &row : {
           Row{"--version", 0, "zan-gt ", ""},
           Row{"--library", 2, "", "zan-gt: option '--library' requires an argument\n"},
           Row{"query --catalog", 2, "", "zan-gt query: option '--catalog' requires an argument\n"},
           Row{"replay --root", 2, "", "zan-gt replay: option '--root' requires an argument\n"},
           Row{"diff --format", 2, "", "zan-gt diff: option '--format' requires an argument\n"},
           Row{"check --bogus c.xml", 2, "", "zan-gt check: unrecognized option '--bogus'\n"},
           Row{"query com.a --catalog c.xml", 0, "com.a\n  ResolutionOverrideApps", ""},
           Row{"query com.a", 0, "com.a\n  ResolutionOverrideApps", ""},
           Row{"query --catalog=c.xml -- -v", 0, "-v\n  ResolutionOverrideApps", ""},
           Row{"check c.xml --dump", 0, "  AnimScalesApps\n", ""},
           Row{"query --catalog missing.xml a", 2, "",
               "missing.xml: error: cannot read: no such file\n"},
           Row{"replay --root missing s.replay", 2, "",
               "zan-gt replay: --root missing: no such folder\n"},
           Row{"replay --root c.xml s.replay", 2, "",
               "zan-gt replay: --root c.xml: not a folder\n"},
       }) {
    ToolRun run = runTool(row.arguments, dir());
    EXPECT_EQ(run.status, row.status) << row.arguments << "\n" << run.err;
    EXPECT_NE(run.out.find(row.inOut), std::string::npos) << row.arguments << "\n" << run.out;
    EXPECT_NE(run.err.find(row.inErr), std::string::npos) << row.arguments << "\n" << run.err;
  }
  ToolRun version = runTool("--version", dir());
  // The table above finds the program name anywhere in the output; counting newlines also ensures
  // that nothing else is printed with the version.
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << "one line";
}
