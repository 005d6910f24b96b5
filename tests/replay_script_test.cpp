// The replay script parser, in-process: what each line becomes, and each bad line's error.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/replay_script.h"

namespace {

using zangt::tool::parseScript;
using zangt::tool::Script;
using zangt::tool::ScriptError;
using zangt::tool::ScriptEvent;
using zangt::tool::ScriptEventKind;

// One row of the bad-script table: a whole script and the full list of errors it must give. A
// script may hold several bad lines, so a row also shows that parsing goes on after an error.
struct ErrorRow {
  // Becomes the suffix of the generated test's name, so it must be unique in the table and hold
  // only characters googletest accepts there.
  const char *name;
  // A std::string and not a C string, because the NotText row carries NUL bytes inside its script.
  std::string script;
  std::vector<std::string> errors;  // "LINE: message"
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorRow. Failures then show the row's name and not a dump of its bytes.
void PrintTo(const ErrorRow &row, std::ostream *os) { *os << row.name; }

class replay_script_errors : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(replay_script_errors, ParseScript_ReportsEachBadLine) {
  Script script = parseScript(GetParam().script);
  std::vector<std::string> errors;
  for (const ScriptError &error : script.errors) {
    // Flattens line and message into one string, so a wrong line number fails the comparison just
    // as a wrong text does.
    errors.push_back(std::to_string(error.line) + ": " + error.message);
  }
  // Compares whole vectors: a missing, extra or reordered error fails the row.
  EXPECT_EQ(errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    replay_script, replay_script_errors,
    ::testing::Values(
        ErrorRow{"Misspelt",
                 "init\n# fine\nstrat com.a/b/1\n",
                 {"3: unknown event 'strat' (did you mean 'start'?)"}},
        ErrorRow{"UnknownWithoutSuggestion", "\n\nexplode\n", {"3: unknown event 'explode'"}},
        ErrorRow{
            "Arguments",
            "set only.key\nstart com.a/b/1 seven\nprocess-start com.a pids 4\n"
            "process-start com.a threads 0\nscale com.a/b windw\ndaemon sideways\n"
            "network com.a 1\ninit now\nset k \"open\n",
            {"1: expected 'set KEY VALUE'",
             "2: flags 'seven' is not an integer (decimal, or hex with 0x)",
             "3: unknown word 'pids' (did you mean 'pid'?)", "4: threads must be between 1 and 256",
             "5: unknown scale 'windw' (did you mean "
             "'window'?)",
             "6: expected 'daemon up|down'", "7: expected 'network STRING [FIRST SECOND]'",
             "8: expected 'init'", "9: unterminated quote"}},
        ErrorRow{"Limits",
                 "process-start com.a threads 257\nprocess-start com.a pid 0x1ffffffff\n"
                 "scale com.a/b sideways\ndaemon dow\nstop\nnetwork com.a 1 x\n"
                 "process-start com.a task 0\nprocess-start com.a task -4\n",
                 {"1: threads must be between 1 and 256", "2: '0x1ffffffff' is not an integer",
                  "3: unknown scale 'sideways' (window, transition, animator or a number)",
                  "4: unknown word 'dow' (did you mean 'down'?)", "5: expected 'stop STRING'",
                  "6: FIRST and SECOND must be integers", "7: task PID must be above 0",
                  "8: task PID must be above 0"}},
        // The timeline must never report a listener that is not there.
        ErrorRow{"DaemonState",
                 "daemon down\ndaemon up\ninit\ndaemon up\ndaemon down\ndaemon down\n",
                 {"1: no game daemon is up", "4: the game daemon is already up (since line 2)",
                  "6: no game daemon is up"}},
        ErrorRow{"NotText",
                 std::string("init\nstart com.a\0/b/1\n# a\0comment\n", 33),
                 {"2: a NUL byte at column 12: the script is not text",
                  "3: a NUL byte at column 4: the script is not text"}}),
    [](const ::testing::TestParamInfo<ErrorRow> &info) { return std::string(info.param.name); });

// Decimal, or hex after 0x: a leading 0 is no octal prefix.
TEST(replay_script, ParseScript_NumbersAreDecimalOrHex) {
  struct Row {
    const char *word;
    std::optional<int64_t> flags;  // nullopt: refused
  };
  for (const Row &row :
       {Row{"010", 10}, Row{"08", 8}, Row{"0x10", 16}, Row{"0X1f", 31}, Row{"-0x10", -16},
        Row{"-010", -10}, Row{"0x", {}}, Row{"0b1", {}}, Row{"1e3", {}}}) {
    Script script = parseScript(std::string("start com.a/b/1 ") + row.word + "\n");
    if (!row.flags) {
      // A refused number must give exactly one error, whatever its wording.
      EXPECT_EQ(script.errors.size(), 1u) << row.word;
    } else {
      // ASSERT leaves the test before events[0] is read from a failed parse. The message reads
      // errors[0] only on failure, when there is at least one.
      ASSERT_TRUE(script.errors.empty()) << row.word << ": " << script.errors[0].message;
      EXPECT_EQ(script.events[0].flags, *row.flags) << row.word;
    }
  }
}

TEST(replay_script, ParseScript_EventsCarryTheirArguments) {
  Script script = parseScript(
      "# heading\n"
      "\n"
      "set persist.debug.gtlogs_enable \"\"\n"
      "start com.a/b/1 0x10  # trailing comment\n"
      "start (null) (null)\n"
      "process-start com.a threads 4\n"
      "process-start com.a pid 4242\n"
      "scale com.a/b animator\n"
      "scale com.a/b 7\n"
      "network com.a -1 2\n"
      "daemon up\n"
      "unset k");  // no final newline: still a line
  ASSERT_TRUE(script.errors.empty()) << script.errors[0].message;
  // Comments and blank lines become events too, so 12 lines give 12 events and e[i] comes from
  // line i + 1. The check also guards the fixed indexes below.
  ASSERT_EQ(script.events.size(), 12u);
  const std::vector<ScriptEvent> &e = script.events;

  EXPECT_EQ(e[0].kind, ScriptEventKind::Comment);
  EXPECT_EQ(e[0].text, "# heading");
  EXPECT_EQ(e[1].kind, ScriptEventKind::Blank);
  EXPECT_EQ(e[2].kind, ScriptEventKind::Set);
  // The quoted empty value is kept as a second argument and does not vanish.
  EXPECT_EQ(e[2].args, (std::vector<std::string>{"persist.debug.gtlogs_enable", ""}));

  EXPECT_EQ(e[3].kind, ScriptEventKind::Start);
  EXPECT_EQ(e[3].line, 4);
  EXPECT_EQ(e[3].text, "start com.a/b/1 0x10  # trailing comment") << "echoed as written";
  // 0x10 is 16; the trailing comment stays in text but does not disturb the arguments.
  EXPECT_EQ(e[3].flags, 16);
  EXPECT_FALSE(e[3].nullString);
  // The word (null) sets a separate flag for the string and for the flags argument.
  EXPECT_TRUE(e[4].nullString);
  EXPECT_TRUE(e[4].nullFlags);

  // The threads form sets spawn, while the pid form on the next line leaves it false.
  EXPECT_TRUE(e[5].spawn);
  EXPECT_EQ(e[5].threadCount, 4);
  EXPECT_FALSE(e[6].spawn);
  EXPECT_EQ(e[6].pid, 4242);

  EXPECT_EQ(e[7].scaleType, 2) << "animator is scale type 2";
  EXPECT_EQ(e[8].scaleType, 7) << "a number passes as the type itself";
  EXPECT_EQ(e[9].networkFirst, -1);
  EXPECT_EQ(e[9].networkSecond, 2);
  EXPECT_EQ(e[10].kind, ScriptEventKind::Daemon);
  EXPECT_TRUE(e[10].up);
  EXPECT_EQ(e[11].kind, ScriptEventKind::Unset);
  EXPECT_EQ(e[11].line, 12);
}

}  // namespace
