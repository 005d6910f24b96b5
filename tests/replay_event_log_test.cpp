// A device's events log read as the system process's calls, in-process: logcat's line forms, a bug
// report's sections, malformed lines, a bug report zip, and the script written from a session.
#include <stdio.h>

#include <algorithm>
#include <fstream>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/events/event_log.h"
#include "replay/events/event_script.h"
#include "replay/events/events_session.h"
#include "replay/replay_script.h"
#include "sim/device_root.h"
#include "testing/event_log_reading.h"
#include "testing/zip_fixture.h"

namespace {

using namespace zangt::tool;

using zangt::testing::into;
using zangt::testing::read;
using zangt::testing::ReadLog;
using zangt::testing::settled;

// One call as a line: "WORD STRING [pid N] [user N] @TIME #LINE".
std::string describe(const LibraryCall &call) {
  // The number is added here because callText leaves it out; it counts from 1, so the one line of
  // a single-line test ends in "#1".
  return zangt::testing::callText(call) + " #" + std::to_string(call.line);
}

// The calls stay in the order they were read, so comparing this list with an expected one checks
// their number, order and line numbers as well as their text.
std::vector<std::string> describe(const ReadLog &log) {
  std::vector<std::string> calls;
  for (const LibraryCall &call : log.calls) calls.push_back(describe(call));
  return calls;
}

// One row of the parameterized test. A row that stops after the call text gets micros from its
// default of -1, which can stand for "not checked" because the times checked here are zero or
// more.
struct FormRow {
  const char *name;
  std::string line;
  std::string call;     // describe() of the one call, "" for none
  int64_t micros = -1;  // the time's value, where the row checks it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormRow. Without it a failing row would be shown as raw bytes instead of by its name.
void PrintTo(const FormRow &row, std::ostream *os) { *os << row.name; }

class replay_event_log_forms : public ::testing::TestWithParam<FormRow> {};

// Each parameter is read as a log of its own, which is why every expected call ends in "#1".
TEST_P(replay_event_log_forms, ReadEventLog_TakesEachLineForm) {
  const FormRow &row = GetParam();
  ReadLog log = read(row.line + "\n");
  // This is checked before the branch, so it also covers the rows without a call: a line of
  // another tag, or a tag quoted in a message, is passed over and not counted as malformed.
  EXPECT_TRUE(log.malformed.empty());
  // A row without a call has to leave here, because the checks below index the first call.
  if (row.call.empty()) {
    EXPECT_TRUE(log.calls.empty());
    return;
  }
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(describe(log.calls[0]), row.call);
  if (row.micros >= 0) {
    EXPECT_EQ(log.calls[0].timeMicros, row.micros);
  }
}

// Only the tag and its list: each row puts its own time, ids and priority in front. The list holds
// the user at index 0 and the component at index 3. There is no line end, so a user of this
// constant adds one where it is needed.
constexpr const char kRestart[] =
    "wm_restart_activity: [0,231348670,100,com.example.game/.MainActivity]";
// What the component in kRestart becomes: a class that begins with a dot is completed with the
// package before the slash. The 0 at the end is the version code a call gets when neither an
// override nor a package dump gives one.
constexpr const char kGame[] = "com.example.game/com.example.game.MainActivity/0";

// 12-25 09:56:07.674, in microseconds of the year 1970 that a date without a year is read in.
constexpr int64_t kDecember25 = (358LL * 86400 + 9 * 3600 + 56 * 60 + 7) * 1000000 + 674000;

// A time is read as printed and its zone is not applied. The YearUsecZone row shows it: 19716 days
// and 09:56:07 make 1703498167 seconds, the same second as the Epoch row, although the line says
// +0100. In kDecember25, 358 is the number of whole days before 25 December in a year of 365 days.
// Brief and Tag lines carry no time, so nothing stands between "@" and "#1". The last argument
// makes the test names, which must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    replay_event_log, replay_event_log_forms,
    ::testing::Values(
        FormRow{"Threadtime", std::string("12-25 09:56:07.674  1810  3428 I ") + kRestart,
                std::string("resume ") + kGame + " @12-25 09:56:07.674 #1", kDecember25},
        FormRow{"UidNumber", std::string("12-25 09:56:07.674  1000  1810  3428 I ") + kRestart,
                std::string("resume ") + kGame + " @12-25 09:56:07.674 #1"},
        FormRow{"UidName", std::string("12-25 09:56:07.674 system  1810  3428 I ") + kRestart,
                std::string("resume ") + kGame + " @12-25 09:56:07.674 #1"},
        FormRow{"Time",
                "12-25 09:56:07.674 I/wm_restart_activity( 1810): "
                "[0,231348670,100,com.example.game/.MainActivity]",
                std::string("resume ") + kGame + " @12-25 09:56:07.674 #1", kDecember25},
        FormRow{"TimeUid",
                "12-25 09:56:07.674 I/wm_restart_activity( 1000: 1810): "
                "[0,231348670,100,com.example.game/.MainActivity]",
                std::string("resume ") + kGame + " @12-25 09:56:07.674 #1"},
        FormRow{"Brief",
                "I/wm_restart_activity( 1810): [0,231348670,100,com.example.game/.MainActivity]",
                std::string("resume ") + kGame + " @ #1"},
        FormRow{"Tag", "I/wm_restart_activity: [0,231348670,100,com.example.game/.MainActivity]",
                std::string("resume ") + kGame + " @ #1"},
        FormRow{"YearUsecZone",
                std::string("2023-12-25 09:56:07.674123 +0100  1810  3428 I ") + kRestart,
                std::string("resume ") + kGame + " @2023-12-25 09:56:07.674123 +0100 #1",
                (19716LL * 86400 + 9 * 3600 + 56 * 60 + 7) * 1000000 + 674123},
        FormRow{"Epoch", std::string("1703498167.674  1810  3428 I ") + kRestart,
                std::string("resume ") + kGame + " @1703498167.674 #1", 1703498167674000},
        FormRow{"Monotonic", std::string("   42.500  1810  3428 I ") + kRestart,
                std::string("resume ") + kGame + " @42.500 #1", 42500000},
        FormRow{
            "ColorAndCrLf",
            std::string("\x1b[38;5;40m12-25 09:56:07.674  1810  3428 I ") + kRestart + "\x1b[0m\r",
            std::string("resume ") + kGame + " @12-25 09:56:07.674 #1"},
        // A tag quoted inside another line's message is no event.
        FormRow{"QuotedInMessage",
                std::string("12-25 09:56:07.674  1810  3428 D Launcher: saw ") + kRestart, ""},
        FormRow{"OtherTag",
                "12-25 09:56:07.674  1810  3428 I wm_set_resumed_activity: "
                "[0,com.example.game/.MainActivity,resumeTopActivity]",
                ""},
        FormRow{"ClassOutsideThePackage",
                "12-25 09:56:07.674  1810  3428 I wm_resume_activity: "
                "[0,5,100,com.example.game/org.engine.Player$Main]",
                "resume com.example.game/org.engine.Player$Main/0 @12-25 09:56:07.674 #1"},
        // The intent's URI holds commas and brackets; only the fields before it are read.
        FormRow{"CommasInUri",
                "12-25 09:56:07.674  1810  3428 I wm_create_activity: "
                "[0,5,100,com.example.viewer/.View,android.intent.action.VIEW,image/png,"
                "content://media/a,b]/c?d=1,2,268435456]",
                "start com.example.viewer/com.example.viewer.View/0 @12-25 09:56:07.674 #1"},
        FormRow{"OlderReleaseTag",
                "12-25 09:56:07.674  1810  3428 I am_pause_activity: "
                "[0,5,com.example.game/.MainActivity,userLeaving=true]",
                std::string("pause ") + kGame + " @12-25 09:56:07.674 #1"},
        FormRow{"RemoteProcess",
                "12-25 09:56:07.674  1810  1850 I am_proc_start: "
                "[0,4300,10123,com.example.game:remote,service,"
                "{com.example.game/com.example.game.SyncService}]",
                "process-start com.example.game pid 4300 @12-25 09:56:07.674 #1"},
        FormRow{"AnotherUser",
                "12-25 09:56:07.674  1810  3428 I wm_stop_activity: [10,7,com.example.mail/.Inbox]",
                "stop com.example.mail/com.example.mail.Inbox/0 user 10 @12-25 09:56:07.674 #1"}),
    [](const ::testing::TestParamInfo<FormRow> &info) { return std::string(info.param.name); });

// A game launched from the launcher, sent home, and brought back; its process starts on the
// way, a service of it in a second process; a configuration change relaunches it; another
// user's app comes and goes. Lines of other tags are skipped.
constexpr const char kSession[] =
    "--------- beginning of events\n"
    "12-25 09:56:05.090  1810  3428 I wm_task_created: [100,-1]\n"
    "12-25 09:56:05.100  1810  3428 I wm_create_activity: "
    "[0,231348670,100,com.example.game/.MainActivity,android.intent.action.MAIN,NULL,NULL,"
    "270532608]\n"
    "12-25 09:56:05.101  1810  3428 I wm_pause_activity: "
    "[0,11111,com.example.launcher/.Home,userLeaving=true,pauseBackTasks]\n"
    "12-25 09:56:05.180  1810  1850 I am_proc_start: "
    "[0,4242,10123,com.example.game,top-activity,{com.example.game/"
    "com.example.game.MainActivity}]\n"
    "12-25 09:56:05.400  1810  3428 I wm_restart_activity: "
    "[0,231348670,100,com.example.game/.MainActivity]\n"
    "12-25 09:56:05.410  4242  4242 I wm_on_resume_called: "
    "[231348670,com.example.game.MainActivity,RESUME_ACTIVITY,12]\n"
    "12-25 09:56:05.900  1810  1850 I am_proc_start: "
    "[0,4300,10123,com.example.game:remote,service,{com.example.game/.SyncService}]\n"
    "12-25 09:56:06.000  1810  3428 I wm_stop_activity: [0,11111,com.example.launcher/.Home]\n"
    "12-25 09:57:00.000  1810  3428 I wm_pause_activity: "
    "[0,231348670,com.example.game/.MainActivity,userLeaving=true,pauseBackTasks]\n"
    "12-25 09:57:00.200  1810  3428 I wm_resume_activity: "
    "[0,11111,100,com.example.launcher/.Home]\n"
    "12-25 09:57:00.600  1810  3428 I wm_stop_activity: "
    "[0,231348670,com.example.game/.MainActivity]\n"
    "12-25 09:58:00.000  1810  3428 I wm_pause_activity: "
    "[0,11111,com.example.launcher/.Home,userLeaving=true,pauseBackTasks]\n"
    "12-25 09:58:00.100  1810  3428 I wm_resume_activity: "
    "[0,231348670,100,com.example.game/.MainActivity]\n"
    "12-25 09:58:30.000  1810  3428 I wm_relaunch_resume_activity: "
    "[0,231348670,100,com.example.game/.MainActivity,3584]\n"
    "12-25 09:58:31.000  1810  3428 I wm_relaunch_activity: "
    "[0,11111,101,com.example.launcher/.Home,3584]\n"
    "12-25 09:59:00.000  1810  3428 I wm_resume_activity: [10,999,150,com.example.mail/.Inbox]\n"
    "12-25 09:59:10.000  1810  3428 I wm_pause_activity: "
    "[10,999,com.example.mail/.Inbox,userLeaving=false,pauseBackTasks]\n";

TEST(replay_event_log, ReadEventLog_ASessionIsTheLibraryCallsInOrder) {
  ReadLog log = read(kSession, {{{"com.example.game", "412"}}, "1"});
  std::vector<std::string> expected = {
      "start com.example.game/com.example.game.MainActivity/412 @12-25 09:56:05.100 #3",
      "pause com.example.launcher/com.example.launcher.Home/1 @12-25 09:56:05.101 #4",
      "process-start com.example.game pid 4242 @12-25 09:56:05.180 #5",
      "resume com.example.game/com.example.game.MainActivity/412 @12-25 09:56:05.400 #6",
      "process-start com.example.game pid 4300 @12-25 09:56:05.900 #8",
      "stop com.example.launcher/com.example.launcher.Home/1 @12-25 09:56:06.000 #9",
      "pause com.example.game/com.example.game.MainActivity/412 @12-25 09:57:00.000 #10",
      "resume com.example.launcher/com.example.launcher.Home/1 @12-25 09:57:00.200 #11",
      "stop com.example.game/com.example.game.MainActivity/412 @12-25 09:57:00.600 #12",
      "pause com.example.launcher/com.example.launcher.Home/1 @12-25 09:58:00.000 #13",
      "resume com.example.game/com.example.game.MainActivity/412 @12-25 09:58:00.100 #14",
      "resume com.example.game/com.example.game.MainActivity/412 @12-25 09:58:30.000 #15",
      "resume com.example.mail/com.example.mail.Inbox/1 user 10 @12-25 09:59:00.000 #17",
      "pause com.example.mail/com.example.mail.Inbox/1 user 10 @12-25 09:59:10.000 #18",
  };
  EXPECT_EQ(describe(log), expected);
  // The total takes in the buffer header and the skipped lines, not just those that made a call.
  EXPECT_EQ(log.lines, 18u);
  EXPECT_FALSE(log.bugReport);
  EXPECT_TRUE(log.malformed.empty());
  // The override names the game; the others took the default and are listed.
  EXPECT_EQ(log.unversioned,
            (std::vector<std::string>{"com.example.launcher", "com.example.mail"}));
  // Call 0 is the game's start, whose code comes from the override. Call 1 is the launcher's
  // pause, which falls back to the default.
  EXPECT_EQ(log.calls[0].versionSource, VersionSource::Override);
  EXPECT_EQ(log.calls[1].versionSource, VersionSource::Default);
  // Call 4 is the start of the second process. The full name is kept in processName, while the
  // library is given only the part before the colon, so both processes of the game count for one
  // package.
  EXPECT_EQ(log.calls[4].processName, "com.example.game:remote");
  EXPECT_EQ(log.calls[4].flattened, "com.example.game");
  // From 05.100 to 05.101 is one millisecond, 1000 in the microseconds that timeMicros counts.
  EXPECT_EQ(log.calls[1].timeMicros - log.calls[0].timeMicros, 1000);
}

// The line numbers and calls cannot depend on how the stream is cut into chunks.
TEST(replay_event_log, Feed_AnyChunkingGivesTheSameCalls) {
  // The reference is read in one go by the helper; each pass below feeds the same text to a new
  // reader.
  ReadLog whole = read(kSession);
  // Pieces of one byte part every tag, number and line end from what follows, so the reader has to
  // keep an unfinished line from one feed to the next.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
    std::vector<LibraryCall> calls;
    // Calls leave the reader through the sink while it is fed. The vector is declared before the
    // reader so that it outlives it.
    EventLogReader reader({}, into(calls));
    std::string_view text(kSession);
    for (size_t at = 0; at < text.size(); at += chunk) reader.feed(text.substr(at, chunk));
    // finish() has to come after the last feed: it closes the reading and returns the totals,
    // which are then put together with the collected calls.
    ReadLog log = settled(reader.finish(), calls);
    EXPECT_EQ(describe(log), describe(whole)) << chunk;
    EXPECT_EQ(log.lines, whole.lines);
  }
}

// A bug report's text: the properties and the package dump around the event log; event lines
// in another section (the last boot's logcat) and a factory version are not this session's.
constexpr const char kBugReport[] =
    "========================================================\n"
    "== dumpstate: 2023-12-25 10:00:00\n"
    "========================================================\n"
    "------ SYSTEM PROPERTIES (getprop) ------\n"
    "[debug.enable.gamed]: [0]\n"
    "[dalvik.vm.heapsize]: [512m]\n"
    "[ro.vendor.extension_library]: [libperflock-device.so]\n"
    "[sys.games.gt.prof]: [7]\n"
    "[persist.debug.gtlogs_enable]: [true]\n"
    "------ 0.031s was the duration of 'SYSTEM PROPERTIES' ------\n"
    "------ EVENT LOG (logcat -b events -v threadtime -v printable -v uid -d *:v) ------\n"
    "--------- beginning of events\n"
    "12-25 09:56:05.100  1000  1810  3428 I wm_create_activity: "
    "[0,231348670,100,com.example.game/.MainActivity,android.intent.action.MAIN,NULL,NULL,0]\n"
    "12-25 09:56:05.180  1000  1810  1850 I am_proc_start: "
    "[0,4242,10123,com.example.game,top-activity,{com.example.game/.MainActivity}]\n"
    "12-25 09:56:05.300  1000  1810  3428 I wm_resume_activity: [0,5,100,com.example.notes/.Edit]\n"
    "[sched.colocate.enable]: [0]\n"
    "------ 0.2s was the duration of 'EVENT LOG' ------\n"
    "------ LAST LOGCAT (logcat -L -b all -v threadtime -d *:v) ------\n"
    "12-24 08:00:00.000  1000  1810  3428 I wm_resume_activity: [0,5,100,com.example.old/.Main]\n"
    "------ DUMPSYS (/system/bin/dumpsys) ------\n"
    "DUMP OF SERVICE activity:\n"
    "  Package [com.example.notes] (aa):\n"
    "    versionCode=1 minSdk=24 targetSdk=33\n"
    "-------------------------------------------------------------------------------\n"
    "DUMP OF SERVICE package:\n"
    "Packages:\n"
    "  Package [com.example.game] (5e2b1a3):\n"
    "    userId=10123\n"
    "    versionCode=412 minSdk=24 targetSdk=33\n"
    "    versionName=4.1.2\n"
    "  Package [com.example.notes] (77):\n"
    "    userId=10124\n"
    "    User 0: ceDataInode=1 installed=true\n"
    "  versionCode=999\n"
    "Hidden system packages:\n"
    "  Package [com.example.game] (11):\n"
    "    versionCode=300 minSdk=24 targetSdk=30\n"
    "-------------------------------------------------------------------------------\n"
    "DUMP OF SERVICE window:\n";

TEST(replay_event_log, ReadEventLog_BugReportSections) {
  ReadLog log = read(kBugReport);
  EXPECT_TRUE(log.bugReport);
  EXPECT_EQ(describe(log),
            (std::vector<std::string>{
                "start com.example.game/com.example.game.MainActivity/412 @12-25 09:56:05.100 #13",
                "process-start com.example.game pid 4242 @12-25 09:56:05.180 #14",
                "resume com.example.notes/com.example.notes.Edit/0 @12-25 09:56:05.300 #15"}));
  std::vector<std::string> properties;
  for (const auto &[name, found] : log.properties) {
    properties.push_back(name + "=" + found.value + " #" + std::to_string(found.line));
  }
  // Only the library's own, and only from the property list.
  EXPECT_EQ(properties,
            (std::vector<std::string>{
                "debug.enable.gamed=0 #5", "persist.debug.gtlogs_enable=true #9",
                "ro.vendor.extension_library=libperflock-device.so #7", "sys.games.gt.prof=7 #8"}));
  ASSERT_EQ(log.versionCodes.size(), 1u);
  EXPECT_EQ(log.versionCodes.at("com.example.game").value, "412");
  EXPECT_EQ(log.versionCodes.at("com.example.game").line, 29u);
  EXPECT_EQ(log.calls[0].versionSource, VersionSource::PackageDump);
  // The package is in the dump, but no code was taken for it, so its resume above ends in /0 and
  // it is listed here.
  EXPECT_EQ(log.unversioned, std::vector<std::string>{"com.example.notes"});
}

// Outside a bug report a capture may carry getprop's and the package dump's lines too.
TEST(replay_event_log, ReadEventLog_CaptureWithPropertiesAndDump) {
  // The session text ends with a line end, so the property starts a line of its own. This dump has
  // no "Packages:" heading, which a plain capture does not need.
  ReadLog log = read(std::string(kSession) + "[sys.games.gt.prof]: [3]\n" +
                     "  Package [com.example.game] (1):\n    versionCode=77 minSdk=1\n");
  EXPECT_EQ(log.properties.at("sys.games.gt.prof").value, "3");
  // With no override given, the code printed after all the calls still reaches the very first one.
  EXPECT_EQ(log.calls[0].flattened, "com.example.game/com.example.game.MainActivity/77");
}

// All rows are first read as one log, to check the counts, the line numbers and the limit on kept
// details. Then each is read alone, to check its reason. The readable row has to stay last,
// because the checks take its line number to be the number of rows.
TEST(replay_event_log, ReadEventLog_CountsMalformedLinesOfKnownTags) {
  const std::string prefix = "12-25 09:56:07.674  1810  3428 I ";
  struct Row {
    std::string line;
    std::string tag;
    std::string reason;  // "" for a line that is read
  };
  // The rows with a zero byte give their length, since a string built from a plain literal would
  // end at that byte and lose what follows. The pid 99999999999 is larger than a 32-bit integer
  // can hold and is refused, not wrapped round to another number.
  const std::vector<Row> rows = {
      {"wm_resume_activity: 0,5,100,com.a/.B", "wm_resume_activity", "no [...] list of fields"},
      {"wm_resume_activity: [0,5,100]", "wm_resume_activity", "3 fields, at least 4 expected"},
      {"wm_resume_activity: [u0,5,100,com.a/.B]", "wm_resume_activity",
       "user 'u0' is not an integer"},
      {"wm_pause_activity: [0,5,com.a.B,true,x]", "wm_pause_activity",
       "component 'com.a.B' is not package/class"},
      {"wm_stop_activity: [0,5,com a/.B]", "wm_stop_activity",
       "component 'com a/.B' is not package/class"},
      {"wm_stop_activity: [0,5,com.a/.]", "wm_stop_activity",
       "component 'com.a/.' is not package/class"},
      {std::string("wm_stop_activity: [0,5,com.a/.B\0C]", 35), "wm_stop_activity",
       std::string("component 'com.a/.B\0C' is not package/class", 43)},
      {"wm_stop_activity: [0,5,com.a/.B\xff]", "wm_stop_activity",
       "component 'com.a/.B\xff' is not package/class"},
      {"am_proc_start: [0,0,10123,com.a,activity,{com.a/.B}]", "am_proc_start",
       "pid '0' is not a positive integer"},
      {"am_proc_start: [0,99999999999,10123,com.a,activity,{com.a/.B}]", "am_proc_start",
       "pid '99999999999' is not a positive integer"},
      {"am_proc_start: [0,12,10123,<pre-initialized>,activity,x]", "am_proc_start",
       "process name '<pre-initialized>' does not start with a package"},
      {"wm_resume_activity: [0,5,100,com.a/.B]", "", ""},
  };
  std::string text;
  for (const Row &row : rows) text += prefix + row.line + "\n";
  ReadLog log = read(text);
  // Only the last row is a call. Its number, 12, shows that the 11 malformed lines before it were
  // counted too.
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].line, rows.size());
  // The totals expected for each tag: three for wm_resume_activity, one for wm_pause_activity,
  // four for wm_stop_activity and three for am_proc_start.
  std::map<std::string, uint64_t> counts;
  for (const Row &row : rows) {
    // Without this test the readable row would add an entry under an empty tag, and the maps would
    // differ.
    if (!row.tag.empty()) ++counts[row.tag];
  }
  EXPECT_EQ(log.malformed, counts);
  // The counts go on past this limit, but line, tag and reason are kept for the first
  // kMaxMalformedKept lines only. The table must have at least that many malformed rows for this
  // check to hold.
  ASSERT_EQ(log.firstMalformed.size(), kMaxMalformedKept);
  for (size_t i = 0; i < kMaxMalformedKept; ++i) {
    EXPECT_EQ(log.firstMalformed[i].line, i + 1);
    EXPECT_EQ(log.firstMalformed[i].tag, rows[i].tag);
    EXPECT_EQ(log.firstMalformed[i].reason, rows[i].reason);
  }
  // Every reason, one row at a time.
  for (const Row &row : rows) {
    // Read alone, a row is always among the kept ones, so the reasons of rows beyond the limit are
    // checked as well. There is no line end here: a last line that is not ended is still read.
    EventLog one = read(prefix + row.line);
    if (row.reason.empty()) continue;
    ASSERT_EQ(one.firstMalformed.size(), 1u) << row.line;
    EXPECT_EQ(one.firstMalformed[0].reason, row.reason);
  }
}

// A line past the limit is cut, never held whole; the lines after it keep their numbers.
TEST(replay_event_log, ReadEventLog_OverlongLines) {
  // Three times the limit, but under a tag the reader has no rule for, so being too long does not
  // make it malformed.
  std::string longOther = "12-25 09:56:07.674  1810  3428 I am_meminfo: [" +
                          std::string(kMaxLineBytes * 3, '1') + "]\n";
  // The fields a create needs stand whole at the front of this line. It is refused all the same,
  // because a line that was cut is not read for its fields.
  std::string longKnown =
      "12-25 09:56:07.674  1810  3428 I wm_create_activity: [0,5,100,com.a/.B," +
      std::string(kMaxLineBytes, 'x') + "]\n";
  std::string text = longOther + longKnown + "12-25 09:56:08.000  1810  3428 I " + kRestart + "\n";
  std::vector<LibraryCall> calls;
  EventLogReader reader({}, into(calls));
  // Pieces of 1000 bytes make each long line span many feeds, so the limit is passed in the middle
  // of a line and the rest has to be dropped until its line end arrives.
  for (size_t at = 0; at < text.size(); at += 1000)
    reader.feed(std::string_view(text).substr(at, 1000));
  ReadLog log = settled(reader.finish(), calls);
  ASSERT_EQ(log.calls.size(), 1u);
  // The number 3 shows that the dropped parts did not add lines to the count.
  EXPECT_EQ(log.calls[0].line, 3u);
  // Only the second line is reported; the first, though longer, has a tag that is not read.
  ASSERT_EQ(log.firstMalformed.size(), 1u);
  EXPECT_EQ(log.firstMalformed[0].line, 2u);
  EXPECT_EQ(log.firstMalformed[0].reason, "longer than 65536 bytes");
}

// Past a bound the reading stops and says why; what came before is kept. Small bounds stand
// in for the real ones, which are reached the same way.
TEST(replay_event_log, Feed_StopsAtItsBounds) {
  // The line end belongs to the string, so its size is a whole line. The byte bounds in the rows
  // and the feeding step below are both made from that size.
  const std::string call = "12-25 09:56:07.674  1810  3428 I " + std::string(kRestart) + "\n";
  // Three entries but two packages, since com.a comes twice. That just fits a bound of 2, and a
  // third package in the last row passes it.
  const std::string dump =
      "Packages:\n  Package [com.a]\n    versionCode=1\n"
      "  Package [com.b]\n    versionCode=2\n  Package [com.a]\n"
      "    versionCode=3\n";
  // The same maxCalls bounds the calls and the packages with a version code, so the dump rows set
  // it to 2 although they hold no call.
  struct Row {
    const char *name;
    std::string text;
    size_t maxCalls;
    uint64_t maxBytes;
    size_t calls;  // kept
    std::string stopped;
  };
  // The rows come in pairs, one exactly at a bound and one just past it. A bound counts as passed
  // only by what exceeds it: two calls are accepted with a bound of 2, and a single byte more than
  // 2 * call.size() stops the reading.
  const std::vector<Row> rows = {
      {"calls at the bound", call + call, 2, kMaxEventBytes, 2, ""},
      {"calls past it", call + call + call + call, 2, kMaxEventBytes, 2,
       "more than 2 of the host's calls, the most one session holds: cut the log to the part to "
       "play"},
      {"bytes at the bound", call + call, kMaxCalls, 2 * call.size(), 2, ""},
      {"bytes past it", call + call + "x", kMaxCalls, 2 * call.size(), 2,
       "more than " + std::to_string(2 * call.size()) +
           " bytes of text, the most the tool reads of an events log"},
      // A package named again takes no more room.
      {"version codes at the bound", dump, 2, kMaxEventBytes, 0, ""},
      {"version codes past it", dump + "  Package [com.c]\n    versionCode=4\n", 2, kMaxEventBytes,
       0, "version codes of more than 2 packages, the most one session holds"},
  };
  for (const Row &row : rows) {
    EventLogOptions options;
    options.maxCalls = row.maxCalls;
    options.maxBytes = row.maxBytes;
    // No sink is given here; the calls are still counted, and callCount is what the checks use.
    EventLogReader reader(options);
    // Fed a line at a time, so that the byte bound falls between chunks.
    bool fed = true;
    // feed() returns false once the reader has stopped. It stands to the left of &&, so it is
    // called for every piece even after a false, and what arrives after the stop must change
    // nothing.
    for (size_t at = 0; at < row.text.size(); at += call.size())
      fed = reader.feed(std::string_view(row.text).substr(at, call.size())) && fed;
    EXPECT_EQ(fed, row.stopped.empty()) << row.name;
    EXPECT_EQ(reader.stopped(), !row.stopped.empty()) << row.name;
    EventLog log = reader.finish();
    // Of the four calls in the second row, the two before the stop are still counted.
    EXPECT_EQ(log.callCount, row.calls) << row.name;
    EXPECT_EQ(log.stopped, row.stopped) << row.name;
  }
  // A size is said in the largest unit that fits: 64 << 20 bytes is 64 MiB, and the real bound on
  // the text is 1 GiB.
  EXPECT_EQ(byteSize(kMaxEventBytes), "1 GiB");
  EXPECT_EQ(byteSize(64 << 20), "64 MiB");
}

// A field quoted in a reason is cut between characters, and shown as text in the header.
TEST(replay_event_log, ReadEventLog_QuotedFieldsCutBetweenCharacters) {
  // The prefix ends with the opening bracket, so whatever is appended becomes the user field, and
  // its value is quoted in the reason.
  const std::string prefix = "12-25 09:56:07.674  1810  3428 I wm_resume_activity: [";
  // 79 bytes, then a two-byte character across the 80-byte cut.
  const std::string field = std::string(79, 'u') + "\xc3\xa9" + std::string(10, 'u');
  // The second line puts a control byte and a byte that is not valid UTF-8 into the same field, to
  // follow them into the reason and the header.
  EventLog log =
      read(prefix + field + ",5,100,com.a/.B]\n" + prefix + "\x07\xff,5,100,com.a/.B]\n");
  ASSERT_EQ(log.firstMalformed.size(), 2u);
  // The two-byte character takes bytes 80 and 81. Cutting at 80 would leave half of it, so the cut
  // moves back to 79 bytes and the dots follow.
  EXPECT_EQ(log.firstMalformed[0].reason,
            "user '" + std::string(79, 'u') + "...' is not an integer");
  // The reason itself keeps the bytes as they were read. They are turned into \x07 and \xFF only
  // when the session's header is made, as the check below shows.
  EXPECT_EQ(log.firstMalformed[1].reason, "user '\x07\xff' is not an integer");
  EventFile file;
  file.log = log;
  EventsSession session = eventsSession(file, EventsRequest{});
  // The next line takes the last header line, which is undefined on an empty list, so the test has
  // to end here if there is none.
  ASSERT_FALSE(session.header.empty());
  EXPECT_NE(session.header.back().find("user '\\x07\\xFF' is not an integer"), std::string::npos)
      << session.header.back();
}

// Zips built with the platform's zip writer, as a device writes its bug reports.
class replay_event_log_zip : public ::testing::Test {
 protected:
  // The archive is written below the test's own root and its full path is returned, ready to be
  // passed to readEventFile.
  std::string zip(const std::string &name,
                  const std::vector<std::pair<std::string, std::string>> &entries) {
    std::string path = root_.at(name);
    zangt::testing::writeZip(path, entries);
    return path;
  }

  // GoogleTest makes a new fixture object for each test, so each test has its own root and file
  // names such as report.zip can be used again.
  zangt::sim::DeviceRoot root_;
};

TEST_F(replay_event_log_zip, ReadEventFile_FindsTheMainTextEntry) {
  std::string report(kBugReport);
  // This text holds one call and the report three, so the call count below also tells which entry
  // was really read.
  std::string other = "12-25 00:00:00.000  1  1 I wm_resume_activity: [0,1,1,com.other/.Main]\n";
  struct Row {
    const char *name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string entry;  // read, or "" for an error
    std::string error;
  };
  // A name in main_entry.txt wins over a larger report, and the line end after it is ignored.
  // Without a usable name the largest bugreport*.txt at the top level is taken: the 200000 bytes
  // in a folder do not count, nor does dumpstate_log.txt, whose name does not match.
  const std::vector<Row> rows = {
      {"named",
       {{"version.txt", "2.0"},
        {"bugreport-big.txt", other + std::string(100000, '\n')},
        {"bugreport-device-2023-12-25.txt", report},
        {"main_entry.txt", "bugreport-device-2023-12-25.txt\n"}},
       "bugreport-device-2023-12-25.txt",
       ""},
      {"largest",
       {{"FS/data/bugreport-in-a-folder.txt", std::string(200000, '\n')},
        {"bugreport-small.txt", other},
        {"bugreport-device.txt", report}},
       "bugreport-device.txt",
       ""},
      {"named-missing",
       {{"main_entry.txt", "bugreport-gone.txt"}, {"bugreport-device.txt", report}},
       "bugreport-device.txt",
       ""},
      {"none",
       {{"main_entry.txt", "bugreport-gone.txt"}, {"dumpstate_log.txt", report}},
       "",
       "a zip without a main text entry (main_entry.txt names 'bugreport-gone.txt', which it "
       "does not hold, no bugreport*.txt)"},
      {"empty", {}, "", "not a zip the tool can read: Empty archive"},
  };
  for (const Row &row : rows) {
    // The name does not matter: a zip is told by its first bytes.
    EventFile file = readEventFile(zip(std::string(row.name) + ".txt", row.entries));
    EXPECT_EQ(file.error, row.error) << row.name;
    // The rows that expect an error skip these checks; with no property read, at() would throw.
    if (!row.entry.empty()) {
      EXPECT_EQ(file.entry, row.entry) << row.name;
      EXPECT_EQ(file.log.callCount, 3u) << row.name;
      EXPECT_EQ(file.log.properties.at("sys.games.gt.prof").value, "7");
    }
  }
}

TEST_F(replay_event_log_zip, ReadEventFile_TextAndUnreadableFiles) {
  // For plain text the entry stays empty, as there is no archive to name one in.
  root_.writeFile("capture.txt", kSession);
  EventFile text = readEventFile(root_.at("capture.txt"));
  EXPECT_EQ(text.error, "");
  EXPECT_EQ(text.entry, "");
  EXPECT_EQ(text.log.callCount, 14u);

  // The four bytes are the signature a zip entry starts with. They alone make the file a zip for
  // the reader, so the damage is reported and the rest is not read as a text log without calls.
  root_.writeFile("broken.zip", std::string("PK\x03\x04", 4) + "not really a zip");
  EXPECT_NE(readEventFile(root_.at("broken.zip")).error.find("not a zip the tool can read"),
            std::string::npos);
  EXPECT_EQ(readEventFile(root_.at("absent.txt")).error, "no such file");
  EXPECT_EQ(readEventFile(root_.path()).error, "a directory, not a file");
}

// A play reads the file again, each call handed out with its log line as it is read; a file
// that changed since the first reading is said, not played as if it were the same.
TEST_F(replay_event_log_zip, PlayEvents_ReadsTheFileAgain) {
  root_.writeFile("capture.txt", kSession);
  EventsRequest request;
  request.path = root_.at("capture.txt");
  // The session comes from a first reading, and playEvents then opens request.path again. The file
  // must therefore still be there when the play starts.
  EventsSession session = eventsSession(readEventFile(request.path), request);
  std::vector<uint64_t> logLines;
  // The origin is null for events that no log line caused, such as the init in the script's
  // opening. Only the others are recorded, and the pointer must be tested before it is used.
  auto play = [&](const ScriptEvent &, const LogOrigin *origin) {
    if (origin) logLines.push_back(origin->line);
  };
  // An empty string means that the play went through.
  EXPECT_EQ(playEvents(session, request, play), "");
  ASSERT_EQ(logLines.size(), 14u);
  EXPECT_TRUE(std::is_sorted(logLines.begin(), logLines.end()));
  // One more call is appended while the session still holds the count of its first reading. The 14
  // and 15 in the message are those two counts.
  root_.writeFile("capture.txt",
                  std::string(kSession) + "12-25 10:00:00.000  1810  3428 I " + kRestart + "\n");
  EXPECT_EQ(playEvents(session, request, play),
            "changed while it was read: 14 calls at first, 15 when played");
}

// The bounds hold for a file and a zip entry alike, and are said as the user's error.
TEST_F(replay_event_log_zip, ReadEventFile_RefusesWhatIsPastItsBounds) {
  std::string report(kBugReport);
  root_.writeFile("capture.txt", report);
  EventLogOptions small;
  // The report is longer than 1000 bytes, so both the plain file and the entry pass this bound.
  small.maxBytes = 1000;
  const std::string tooLarge = "1000 bytes, the most the tool reads of an events log";
  EXPECT_EQ(readEventFile(root_.at("capture.txt"), small).error, "larger than " + tooLarge);
  std::string path = zip("report.zip", {{"bugreport-device.txt", report}});
  // Inside a zip the message names the entry, because it is the entry's text that is too large.
  EXPECT_EQ(readEventFile(path, small).error,
            "bugreport-device.txt in the zip is larger than " + tooLarge);
  // The calls' bound ends the unpacking, and is what the error says.
  EventLogOptions fewCalls;
  // The report has three calls, one more than this allows.
  fewCalls.maxCalls = 2;
  EXPECT_EQ(readEventFile(path, fewCalls).error,
            "more than 2 of the host's calls, the most one session holds: cut the log to the part "
            "to play");
  // This error is about the calls and not about a file, so it is the same text for both, without
  // the entry's name.
  EXPECT_EQ(readEventFile(root_.at("capture.txt"), fewCalls).error,
            readEventFile(path, fewCalls).error);
}

// main_entry.txt naming an entry the library cannot read says the library's reason, not that
// the entry is absent.
TEST_F(replay_event_log_zip, ReadEventFile_NamedEntryThatCannotBeRead) {
  // The name report.txt does not match bugreport*.txt, so there is no second choice to fall back
  // on once the named entry fails.
  std::string path = zip(
      "report.zip", {{"main_entry.txt", "report.txt"}, {"report.txt", std::string(kBugReport)}});
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The same path is written again below, so the reading stream is closed first.
  in.close();
  // The entry's local header, its name 30 bytes past the signature: spoil the signature.
  const std::string signature("PK\x03\x04", 4);
  // The first signature found may belong to main_entry.txt. The loop goes from one signature to
  // the next until the name 30 bytes on is report.txt.
  size_t header = bytes.find(signature);
  while (header != std::string::npos && bytes.compare(header + 30, 11, "report.txt\0") != 0 &&
         bytes.compare(header + 30, 10, "report.txt") != 0) {
    header = bytes.find(signature, header + 1);
  }
  ASSERT_NE(header, std::string::npos);
  // The archive's directory at its end uses another signature and stays as it was. The zip still
  // opens and lists the entry, and only reading it fails, which is the case wanted here.
  bytes[header] = 'X';
  // The stream is a temporary that is closed at the end of this statement, so the file is complete
  // before it is read below.
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EQ(readEventFile(path).error,
            "a zip without a main text entry (main_entry.txt names 'report.txt', which the tool "
            "cannot read: Invalid offset, no bugreport*.txt)");
}

// A layout as the documented table writes it: "8 or more: User 0, Component Name 3".
std::string documented(const FieldLayout &layout) {
  // A count of 0 fields marks a layout that the tag does not have.
  if (layout.fields == 0) return "none";
  // A field that a layout lacks has a negative index. Sorting puts the fields in their order on
  // the line, with the lacking ones first, where the loop passes over them.
  std::vector<std::pair<int, std::string>> named = {
      {layout.user, "User"},        {layout.component, "Component Name"}, {layout.pid, "PID"},
      {layout.uid, "UID"},          {layout.process, "Process Name"},     {layout.type, "Type"},
      {layout.hosting, "Component"}};
  std::sort(named.begin(), named.end());
  std::string text = std::to_string(layout.fields) + (layout.orMore ? " or more" : "") + ":";
  for (const auto &[index, name] : named) {
    // Straight after the count the text ends in a colon and takes a space; later names take a
    // comma. Four fields or more with the user at 0 and the component at 3 give "4 or more: User
    // 0, Component Name 3".
    if (index >= 0) text += (text.back() == ':' ? " " : ", ") + name + " " + std::to_string(index);
  }
  return text;
}

// The documented table and the reader's are one: every tag read has its row, with each
// layout's count and fields and the call it makes.
TEST(replay_event_log, TagRules_AreTheDocumentedTable) {
  // The document is read from the source tree, so the test needs that tree at the path it was
  // built with.
  std::ifstream doc(std::string(ZAN_GT_SOURCE_DIR) + "/docs/replay.md");
  std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
  size_t table = text.find("### Which tag is which call");
  ASSERT_NE(table, std::string::npos);
  // The search is held to the part between the two headings, so a tag named elsewhere in the
  // document cannot pass for its row.
  std::string section = text.substr(table, text.find("### What is read") - table);
  // The map keeps pointers to the rules, so tagRules() has to return the same lasting list on each
  // call, not a new copy.
  std::map<std::string, const TagRule *> byTag;
  for (const TagRule &rule : tagRules()) byTag[rule.tag] = &rule;
  for (const TagRule &rule : tagRules()) {
    // The line end in front ties the match to the start of a row, so a tag mentioned inside
    // another row's cell is not found.
    size_t row = section.find("\n| `" + rule.tag + "` |");
    ASSERT_NE(row, std::string::npos) << rule.tag;
    // The three characters skipped are the line end, the bar and the space, so the first cell
    // begins with the tag in backquotes.
    std::string line = section.substr(row + 3, section.find('\n', row + 1) - row - 3);
    std::vector<std::string> cells;
    // Splits the row at each bar with a space on both sides. The last cell runs to the end of the
    // line, including any closing bar there.
    for (size_t at = 0; at != std::string::npos;) {
      size_t bar = line.find(" | ", at);
      cells.push_back(line.substr(at, bar == std::string::npos ? bar : bar - at));
      at = bar == std::string::npos ? bar : bar + 3;
    }
    ASSERT_GE(cells.size(), 4u) << line;
    // Dropping three characters takes off "am_": for am_pause_activity the cell may say "as
    // `wm_pause_activity`" instead of repeating the layout.
    std::string same = "as `wm_" + rule.tag.substr(3) + "`";
    if (rule.olderName && cells[1] == same) {
      // When the cell only refers to the newer tag, the two rules themselves must have the same
      // layout, or the reference would be untrue.
      EXPECT_EQ(documented(byTag.at("wm_" + rule.tag.substr(3))->layout), documented(rule.layout));
    } else {
      EXPECT_EQ(cells[1], documented(rule.layout)) << rule.tag;
    }
    EXPECT_EQ(cells[2], documented(rule.beforeUsers)) << rule.tag;
    // Tags that mark a front change make no call, so their cell says none. For the others the word
    // is taken from the script's own event names, which ties the document to what a script prints.
    EXPECT_EQ(cells[3], rule.frontChange
                            ? "none"
                            : "`" + std::string(eventWord(scriptEventKind(rule.call))) + "`")
        << rule.tag;
  }
}

// The session's lines as the writer makes them: the events a play is handed, in order.
std::vector<ScriptEvent> writtenEvents(const ReadLog &log, const ScriptOptions &options) {
  // The writer needs the finished log, because its opening lines already state the totals, the
  // properties and the packages without a version code.
  ScriptWriter writer(log, options);
  // The opening has to be taken before the calls: it holds the set and init lines that a script
  // runs first, and the events carry line numbers that follow from this order.
  std::vector<ScriptEvent> events = writer.opening();
  for (const LibraryCall &call : log.calls) {
    for (ScriptEvent &event : writer.call(call)) events.push_back(std::move(event));
  }
  return events;
}

// What --print-script writes of them.
std::string scriptText(const std::vector<ScriptEvent> &events) {
  // Each event is exactly one line, and its line end is added here.
  std::string text;
  for (const ScriptEvent &event : events) text += event.text + "\n";
  return text;
}

TEST(replay_event_log, ScriptWriter_IsAScriptOfTheSession) {
  ReadLog log = read(kBugReport);
  ScriptOptions options;
  options.source = "bugreport.zip";
  options.set = {{"persist.debug.gtlogs_enable", "1"}, {"sys.games.gt.label", "a b"}};
  std::string script = scriptText(writtenEvents(log, options));
  // Properties from the log and from the options are merged in the order of their names, and a
  // replaced one shows only the option as its source. The process start passes the pid as its
  // task, and the pid is repeated in the comment with the other details.
  EXPECT_EQ(script,
            "# The host's calls in bugreport.zip: 3 from 39 lines.\n"
            "# No version code for com.example.notes: each such call is marked.\n"
            "set debug.enable.gamed 0  # log line 5\n"
            "set persist.debug.gtlogs_enable 1  # set on the command line\n"
            "set ro.vendor.extension_library libperflock-device.so  # log line 7\n"
            "set sys.games.gt.label \"a b\"  # set on the command line\n"
            "set sys.games.gt.prof 7  # log line 8\n"
            "init\n"
            "start com.example.game/com.example.game.MainActivity/412  # log line 13, 12-25 "
            "09:56:05.100, wm_create_activity\n"
            "process-start com.example.game task 4242  # log line 14, 12-25 09:56:05.180, "
            "am_proc_start, pid 4242, uid 10123, top-activity com.example.game/.MainActivity\n"
            "resume com.example.notes/com.example.notes.Edit/0  # log line 15, 12-25 "
            "09:56:05.300, wm_resume_activity, no version code for com.example.notes: 0 assumed\n");
  Script parsed = parseScript(script);
  EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().message;
}

// Every call of a session becomes one event of the script, in order, whatever the options; and
// the events a play is handed are the ones its text reads back as.
TEST(replay_event_log, ScriptWriter_EventsAreWhatTheTextReadsAs) {
  // The two added lines are for a package without a version code, and the first has fields after
  // the component that the reader ignores.
  ReadLog log = read(std::string(kSession) +
                     "12-25 10:00:00.000  1810  3428 I wm_pause_activity: [0,1,com.a/.B,x,y]\n" +
                     "12-25 10:00:01.000  1810  3428 I wm_stop_activity: [0,1,com.a/.B]\n");
  ASSERT_EQ(log.malformed.size(), 0u);
  ScriptOptions options;
  // The line end in the name must not break the heading comment in two, since its second half
  // would then be read as a line of the script.
  options.source = "odd\nname";
  options.daemon = true;
  options.set = {{"sys.games.gt.prof", "say \"hi\""}, {"debug.enable.gamed", ""}};
  std::vector<ScriptEvent> written = writtenEvents(log, options);
  Script script = parseScript(scriptText(written));
  ASSERT_TRUE(script.errors.empty()) << script.errors.front().message;
  std::vector<std::string> words;
  // Comments and blank lines are left out here, so that only what a play carries out is compared.
  // The first argument is enough to tell the events apart.
  for (const ScriptEvent &event : script.events) {
    if (event.kind == ScriptEventKind::Comment || event.kind == ScriptEventKind::Blank) continue;
    words.push_back(eventWord(event.kind) + (event.args.empty() ? "" : " " + event.args[0]));
  }
  // The value with a quote and a blank cannot be written: it is a comment, not a wrong value.
  std::vector<std::string> expected = {"set debug.enable.gamed", "daemon up", "init"};
  // One event is expected for each call, in the same order, after the three opening ones.
  for (const LibraryCall &call : log.calls) {
    expected.push_back(std::string(eventWord(scriptEventKind(call.kind))) + " " + call.flattened);
  }
  ASSERT_EQ(words, expected);
  // This count includes the comments. It has to match before the loop walks both lists with one
  // index.
  ASSERT_EQ(script.events.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    // Line, kind, text and every parsed part are compared, so an event handed over directly cannot
    // differ from the one its text would give.
    const ScriptEvent &made = written[i], &parsed = script.events[i];
    EXPECT_EQ(made.line, parsed.line) << made.text;
    EXPECT_EQ(made.kind, parsed.kind) << made.text;
    EXPECT_EQ(made.text, parsed.text);
    EXPECT_EQ(made.args, parsed.args) << made.text;
    EXPECT_EQ(made.pid, parsed.pid) << made.text;
    EXPECT_EQ(made.task, parsed.task) << made.text;
    EXPECT_EQ(made.up, parsed.up) << made.text;
  }
}

}  // namespace
