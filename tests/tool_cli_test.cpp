// The command line as users type it: option forms and the standard messages.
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

// The forms users type from habit, and the standard messages for what is missing.
TEST_F(tool, CommandLine_OptionForms) {
  writeFile(dir() + "/c.xml", scaleCatalog());
  writeFile(dir() + "/s.replay", "init\n");
  scratch_.writeCatalog(scaleCatalog());  // query's default, under ZAN_GT_ROOT
  struct Row {
    const char *arguments;
    int status;
    const char *inOut;  // a piece of stdout, or ""
    const char *inErr;  // a piece of stderr, or ""
  };
  for (const Row &row : {
           Row{"--version", 0, "zan-gt ", ""},
           Row{"--library", 64, "", "zan-gt: option '--library' requires an argument\n"},
           Row{"query --catalog", 64, "",
               "zan-gt query: option '--catalog' requires an argument\n"},
           Row{"replay --root", 64, "", "zan-gt replay: option '--root' requires an argument\n"},
           Row{"diff --format", 64, "", "zan-gt diff: option '--format' requires an argument\n"},
           Row{"check --bogus c.xml", 64, "", "zan-gt check: unrecognized option '--bogus'\n"},
           Row{"query com.a --catalog c.xml", 0, "'com.a'\n  ResolutionOverrideApps", ""},
           Row{"query com.a", 0, "'com.a'\n  ResolutionOverrideApps", ""},
           Row{"query --catalog=c.xml -- -v", 0, "'-v'\n  ResolutionOverrideApps", ""},
           Row{"check c.xml --dump", 0, "  AnimScalesApps\n", ""},
           Row{"query --catalog missing.xml a", 2, "",
               "missing.xml: error: cannot read: no such file\n"},
           Row{"replay --root missing s.replay", 2, "",
               "zan-gt replay: --root missing: no such folder\n"},
           Row{"replay --root c.xml s.replay", 2, "",
               "zan-gt replay: --root c.xml: not a folder\n"},
           // --format: each command's names, and a value or file name printed escaped.
           Row{"check --format=sarif c.xml", 0, "2.1.0", ""},
           Row{"diff --format json c.xml c.xml", 0, "{", ""},
           Row{"replay --format json s.replay", 0, "\"kind\"", ""},
           Row{"check --format 'j\x1b' c.xml", 64, "", "zan-gt check: unknown format 'j\\x1B'\n"},
           Row{"diff --format 'j\x1b' c.xml c.xml", 64, "",
               "zan-gt diff: unknown format 'j\\x1B'\n"},
           Row{"replay --format 'j\x1b' s.replay", 64, "",
               "zan-gt replay: --format: unknown format 'j\\x1B' (text or json)\n"},
           Row{"diff 'a\tb.xml' c.xml", 2, "", "a\\tb.xml: error: cannot read: no such file\n"},
       }) {
    ToolRun run = runTool(row.arguments, dir());
    EXPECT_EQ(run.status, row.status) << row.arguments << "\n" << run.err;
    EXPECT_NE(run.out.find(row.inOut), std::string::npos) << row.arguments << "\n" << run.out;
    EXPECT_NE(run.err.find(row.inErr), std::string::npos) << row.arguments << "\n" << run.err;
  }
  ToolRun version = runTool("--version", dir());
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << "one line";
}

// One bound for every file any command reads, standard input and a file in a --root tree
// among them: past it the file is refused whole, status 2, before it is read into memory. The
// files are sparse, so the test costs no disk.
TEST_F(tool, CommandLine_EveryFileReadIsBounded) {
  const off_t past = (off_t{64} << 20) + 1;
  writeFile(dir() + "/c.xml", scaleCatalog());
  writeFile(dir() + "/s.replay", "init\n");
  for (const char *folder : {"/device", "/device/system", "/device/system/etc"})
    mkdir((dir() + folder).c_str(), 0755);
  for (const char *big : {"/big", "/device/system/etc/whitelistedapps.xml"}) {
    writeFile(dir() + big, "");
    ASSERT_EQ(truncate((dir() + big).c_str(), past), 0);
  }
  const std::string said = "cannot read: larger than 64 MiB, the most the tool reads of a file";
  for (const char *arguments :
       {"check big", "check - <big", "check --format sarif c.xml big", "query --catalog big a",
        "diff c.xml big", "replay big", "replay --root device s.replay"}) {
    ToolRun run = runTool(arguments, dir());
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.err;
    EXPECT_NE((run.out + run.err).find(said), std::string::npos) << arguments << "\n"
                                                                 << run.out << run.err;
  }
}

// An answer that cannot be written is a failure, whatever the command found: no command
// exits 0 onto a full disk.
TEST_F(tool, CommandLine_OutputThatCannotBeWrittenFails) {
  writeFile(dir() + "/c.xml", scaleCatalog());
  writeFile(dir() + "/s.replay", "init\ndeinit\n");
  for (const char *arguments : {"check c.xml", "check --format sarif c.xml",
                                "query --catalog c.xml a", "diff c.xml c.xml", "replay s.replay"}) {
    const std::string command =
        "cd '" + dir() + "' && '" + ZAN_GT_TOOL_PATH + "' " + arguments + " >/dev/full 2>.stderr";
    const int status = system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << arguments;
    EXPECT_NE(readFile(dir() + "/.stderr").find("zan-gt: cannot write standard output"),
              std::string::npos)
        << arguments;
  }
}

// A temporary device root that cannot be made names the folder and the reason.
TEST_F(tool, CommandLine_TemporaryRootThatCannotBeMade) {
  writeFile(dir() + "/s.replay", "init\n");
  const char *previous = getenv("TMPDIR");
  std::string kept = previous ? previous : "";
  setenv("TMPDIR", (dir() + "/missing").c_str(), 1);
  ToolRun run = runTool("replay s.replay", dir());
  previous ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "zan-gt replay: cannot make a temporary device root in " + dir() +
                         "/missing: No such file or directory\n");
}

}  // namespace
