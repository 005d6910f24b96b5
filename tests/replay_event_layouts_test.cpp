// The events reader across releases and logcat's forms: each tag's layout told by its field
// count (the activity manager's before Android 4.2 logs no user), the long and descriptive
// forms read as their threadtime lines, a clock that goes back, what a process start stands
// for, and the front changes no resume line goes with. The fixtures in tests/events are
// written for these tests, each in the shape a phone of that kind logs.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/events/event_log.h"
#include "testing/event_log_reading.h"

namespace {

using namespace zangt::tool;

using zangt::testing::into;
using zangt::testing::read;
using zangt::testing::ReadLog;
using zangt::testing::settled;

std::string fixture(const std::string &name) {
  std::ifstream in(std::string(ZAN_GT_SOURCE_DIR) + "/tests/events/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// A call without its line number, which differs between forms.
std::string call(const LibraryCall &call) { return zangt::testing::callText(call); }

std::vector<std::string> calls(const ReadLog &log) {
  std::vector<std::string> out;
  for (const LibraryCall &one : log.calls) out.push_back(call(one));
  return out;
}

constexpr const char kHead[] = "01-14 18:02:11.188   376   566 I ";

// Each tag's field counts, both layouts and every count between and around them. A count that
// is neither layout's is unreadable, never read as the nearer one.
TEST(replay_event_layouts, FieldCountChoosesTheLayout) {
  struct Row {
    std::string message;  // after the tag's colon
    std::string call;     // call() of the one call, or "" when the line is unreadable
    std::string reason;   // the unreadable line's
  };
  const std::vector<Row> rows = {
      // Before 4.2: pid, uid, process, type, component. From 4.2: the user first.
      {"am_proc_start: [2518,10059,com.x,activity,com.x/.Main]",
       "process-start com.x pid 2518 @01-14 18:02:11.188", ""},
      {"am_proc_start: [0,2518,10059,com.x,activity,{com.x/.Main}]",
       "process-start com.x pid 2518 @01-14 18:02:11.188", ""},
      {"am_proc_start: [2518,10059,com.x,activity]", "",
       "4 fields, neither layout's: 5 before Android 4.2, 6 from it"},
      {"am_proc_start: [0,2518,10059,com.x,activity,{com.x/.Main},extra]", "",
       "7 fields, neither layout's: 5 before Android 4.2, 6 from it"},
      // The user part of the uid is the user: a line whose two disagree is not this layout.
      {"am_proc_start: [10,2518,10059,com.x,activity,{com.x/.Main}]", "",
       "uid 10059 belongs to user 0, not to user 10"},
      {"am_proc_start: [10,2518,1010059,com.x,activity,{com.x/.Main}]",
       "process-start com.x pid 2518 user 10 @01-14 18:02:11.188", ""},
      // Before 4.2: token, task, component, action, type, URI, flags.
      {"am_create_activity: [1094436952,12,com.x/.Main,android.intent.action.MAIN,NULL,NULL,0]",
       "start com.x/com.x.Main/0 @01-14 18:02:11.188", ""},
      {"am_create_activity: [0,1094436952,12,com.x/.Main,android.intent.action.MAIN,NULL,NULL,0]",
       "start com.x/com.x.Main/0 @01-14 18:02:11.188", ""},
      {"am_create_activity: [1094436952,12,com.x/.Main,android.intent.action.MAIN,NULL,NULL]", "",
       "6 fields, neither layout's: 7 before Android 4.2, 8 or more from it"},
      // A comma in an old line's URI makes it look newer: its action is then no component, and
      // the line is unreadable rather than misread.
      {"am_create_activity: [1094436952,12,com.x/.Main,android.intent.action.VIEW,NULL,"
       "content://a,b,0]",
       "", "component 'android.intent.action.VIEW' is not package/class"},
      {"am_restart_activity: [1094436952,12,com.x/.Main]",
       "resume com.x/com.x.Main/0 @01-14 18:02:11.188", ""},
      {"am_resume_activity: [0,1094436952,12,com.x/.Main]",
       "resume com.x/com.x.Main/0 @01-14 18:02:11.188", ""},
      {"am_relaunch_resume_activity: [1094436952,12,com.x/.Main]",
       "resume com.x/com.x.Main/0 @01-14 18:02:11.188", ""},
      {"am_resume_activity: [12,com.x/.Main]", "",
       "2 fields, neither layout's: 3 before Android 4.2, 4 or more from it"},
      {"am_pause_activity: [1094436952,com.x/.Main]",
       "pause com.x/com.x.Main/0 @01-14 18:02:11.188", ""},
      {"am_pause_activity: [0,1094436952,com.x/.Main,userLeaving=true]",
       "pause com.x/com.x.Main/0 @01-14 18:02:11.188", ""},
      {"am_pause_activity: [com.x/.Main]", "",
       "1 field, neither layout's: 2 before Android 4.2, 3 or more from it"},
      // The stop tag came with Android 7, the window manager's with 11: they have one layout.
      {"am_stop_activity: [1094436952,com.x/.Main]", "", "2 fields, at least 3 expected"},
      {"wm_resume_activity: [1094436952,12,com.x/.Main]", "", "3 fields, at least 4 expected"},
  };
  for (const Row &row : rows) {
    ReadLog log = read(kHead + row.message + "\n");
    if (!row.call.empty()) {
      ASSERT_EQ(log.calls.size(), 1u) << row.message;
      EXPECT_EQ(call(log.calls[0]), row.call) << row.message;
      EXPECT_TRUE(log.malformed.empty()) << row.message;
      continue;
    }
    EXPECT_TRUE(log.calls.empty()) << row.message;
    ASSERT_EQ(log.firstMalformed.size(), 1u) << row.message;
    EXPECT_EQ(log.firstMalformed[0].reason, row.reason) << row.message;
  }
}

// A phone before Android 4.2: the process starts with their pids and packages, every activity
// call, and the layout said, with what such a log cannot hold (a stop).
TEST(replay_event_layouts, BeforeUsersCapturePlaysItsCalls) {
  ReadLog log = read(fixture("before-4.2.txt"));
  EXPECT_TRUE(log.malformed.empty());
  EXPECT_EQ(calls(log),
            (std::vector<std::string>{
                "pause com.example.launcher/com.example.launcher2.Launcher/0 @01-14 18:02:10.902",
                "start com.example.racer/com.example.racer.RaceActivity/0 @01-14 18:02:11.188",
                "process-start com.example.racer pid 2518 @01-14 18:02:11.320",
                "resume com.example.racer/com.example.racer.RaceActivity/0 @01-14 18:02:11.705",
                "process-start com.example.racer pid 2544 @01-14 18:02:12.310",
                "pause com.example.racer/com.example.racer.RaceActivity/0 @01-14 18:03:40.021",
                "resume com.example.launcher/com.example.launcher2.Launcher/0 @01-14 18:03:40.377",
                "resume com.example.racer/com.example.racer.RaceActivity/0 @01-14 18:03:52.640",
            }));
  EXPECT_EQ(log.beforeUsers, log.calls.size());
  for (const LibraryCall &one : log.calls) EXPECT_TRUE(one.beforeUsers) << call(one);
  EXPECT_EQ(log.calls[2].uid, 10059);
  EXPECT_EQ(log.calls[2].processType, "activity");
  EXPECT_EQ(log.calls[2].component, "com.example.racer/.RaceActivity");
}

// The same session in logcat's threadtime, long and descriptive forms is the same calls, at the
// same times, with the same front changes.
TEST(replay_event_layouts, LongAndDescriptiveFormsAreTheirThreadtimeCalls) {
  ReadLog threadtime = read(fixture("puzzle-threadtime.txt"));
  ASSERT_EQ(threadtime.calls.size(), 7u);
  EXPECT_TRUE(threadtime.malformed.empty());
  for (const char *name : {"puzzle-long.txt", "puzzle-descriptive.txt"}) {
    ReadLog log = read(fixture(name));
    EXPECT_EQ(calls(log), calls(threadtime)) << name;
    EXPECT_TRUE(log.malformed.empty()) << name;
    EXPECT_EQ(log.calls[0].component, "com.example.puzzle/com.example.puzzle.PlayActivity") << name;
    EXPECT_EQ(log.calls[0].processType, "top-activity") << name;
    EXPECT_EQ(log.frontChanges, threadtime.frontChanges) << name;
  }
  // A long-form header is a call only with its list on the next line; a feed cut anywhere
  // reads the same.
  const std::string longForm = fixture("puzzle-long.txt");
  std::vector<LibraryCall> fed;
  EventLogReader reader({}, into(fed));
  for (size_t at = 0; at < longForm.size(); at += 5) reader.feed(longForm.substr(at, 5));
  EXPECT_EQ(calls(settled(reader.finish(), fed)), calls(threadtime));
  ReadLog broken = read(
      "[ 03-08 11:20:41.052  1388: 3012 I/wm_create_activity ]\n"
      "\n"
      "[ 03-08 11:20:41.310  1388: 3012 I/wm_restart_activity ]\n"
      "[0,200331,91,com.example.puzzle/.PlayActivity]\n"
      "[ 03-08 11:20:41.311  1388: 3012 I/wm_stop_activity ]\n");
  EXPECT_EQ(calls(broken),
            std::vector<std::string>{"resume com.example.puzzle/com.example.puzzle.PlayActivity/0 "
                                     "@03-08 11:20:41.310"});
  EXPECT_EQ(broken.calls[0].line, 3u);
  ASSERT_EQ(broken.firstMalformed.size(), 2u);
  EXPECT_EQ(broken.firstMalformed[0].line, 1u);
  EXPECT_EQ(broken.firstMalformed[0].reason, "no [...] list of fields");
  EXPECT_EQ(broken.firstMalformed[1].line, 5u);
}

// Forms that carry no tag cannot be read, and the log says which form it is; the process form
// ends its lines with the tag, and is read.
TEST(replay_event_layouts, FormsWithoutTagsAreNamed) {
  struct Row {
    const char *name;
    std::string text;
    std::string form;  // not read, or "" when read
    size_t calls;
  };
  const std::string list = "[0,6120,10187,com.example.puzzle,top-activity,{com.example.puzzle/.P}]";
  const std::vector<Row> rows = {
      {"raw", list + "\n" + list + "\n", "raw", 0},
      {"thread", "I( 1388: 1441) " + list + "\n", "thread", 0},
      {"process", "I( 1388) " + list + "  (am_proc_start)\n", "", 1},
      {"threadtime", std::string(kHead) + "am_proc_start: " + list + "\n", "", 1},
  };
  for (const Row &row : rows) {
    ReadLog log = read(row.text);
    EXPECT_EQ(log.unreadForm, row.form) << row.name;
    EXPECT_EQ(log.calls.size(), row.calls) << row.name;
  }
}

// A log pasted in tag groups goes back in time. Each place is named; the clock the trace runs
// on holds the call at the time before it and keeps the spacing that follows.
TEST(replay_event_layouts, ClockGoingBackIsNamedAndHeldNonDecreasing) {
  ReadLog log = read(fixture("clock-back.txt"));
  ASSERT_EQ(log.calls.size(), 7u);
  std::vector<uint64_t> back;
  for (const LibraryCall &one : log.calls) {
    if (!one.clockBackFrom.empty()) back.push_back(one.line);
  }
  EXPECT_EQ(back, (std::vector<uint64_t>{4, 7}));
  EXPECT_EQ(log.calls[3].clockBackFrom, "12-25 21:31:05.000");
  EXPECT_EQ(log.clockBacks, 2u);
  for (size_t i = 1; i < log.calls.size(); ++i) {
    EXPECT_GE(log.calls[i].clockMicros, log.calls[i - 1].clockMicros) << i;
  }
  // The step back is held at the time before it; what follows keeps its own spacing.
  EXPECT_EQ(log.calls[3].clockMicros, log.calls[2].clockMicros);
  EXPECT_EQ(log.calls[4].clockMicros - log.calls[3].clockMicros, 200000);
  EXPECT_EQ(log.calls[5].clockMicros - log.calls[4].clockMicros,
            log.calls[5].timeMicros - log.calls[4].timeMicros);

  // The new year in a form without a year, and two lines at one time, are no step back.
  ReadLog year = read(
      "12-31 23:59:59.900  1  1 I wm_resume_activity: [0,1,1,com.a/.B]\n"
      "01-01 00:00:00.100  1  1 I wm_pause_activity: [0,1,com.a/.B]\n"
      "01-01 00:00:00.100  1  1 I wm_resume_activity: [0,1,1,com.a/.B]\n");
  EXPECT_EQ(year.clockBacks, 0u);
  EXPECT_EQ(year.calls[1].clockMicros - year.calls[0].clockMicros, 200000);
  EXPECT_EQ(year.calls[2].clockMicros, year.calls[1].clockMicros);
}

// What each process start stands for: its type and hosting component, the component's package
// when it is not the one the process name gives, an isolated uid; and with the option, the
// component's package is what the library is given.
TEST(replay_event_layouts, ProcessStartsNameTheirComponent) {
  struct Expected {
    std::string flattened, componentPackage, type;
    bool isolated;
  };
  const std::vector<Expected> byProcess = {
      {"com.example.wordcard", "com.example.wordcard", "top-activity", false},
      {"com.example.webview", "com.example.wordcard", "webview_service", true},
      {"android.process.acore", "com.example.providers.contacts", "content provider", false},
      {"com.example.services.unstable", "com.example.services", "service", false},
      {"com.example.browser", "com.example.browser", "service", true},
  };
  for (ProcessPackage choice : {ProcessPackage::ProcessName, ProcessPackage::Component}) {
    EventLogOptions options;
    options.processPackage = choice;
    ReadLog log = read(fixture("renderer.txt"), options);
    std::vector<const LibraryCall *> starts;
    for (const LibraryCall &one : log.calls) {
      if (one.kind == LibraryCallKind::ProcessStart) starts.push_back(&one);
    }
    ASSERT_EQ(starts.size(), byProcess.size());
    for (size_t i = 0; i < starts.size(); ++i) {
      const Expected &expected = byProcess[i];
      EXPECT_EQ(starts[i]->flattened, choice == ProcessPackage::Component
                                          ? expected.componentPackage
                                          : expected.flattened)
          << i;
      EXPECT_EQ(starts[i]->componentPackage, expected.componentPackage) << i;
      EXPECT_EQ(starts[i]->processType, expected.type) << i;
      EXPECT_EQ(starts[i]->isolated, expected.isolated) << i;
    }
    EXPECT_EQ(starts[1]->processName,
              "com.example.webview:sandboxed_process0:org.example.web.RendererService0:0");
  }
  // A hosting name that is no component leaves the process name's package, whatever the option.
  EventLogOptions options;
  options.processPackage = ProcessPackage::Component;
  ReadLog log = read(
      std::string(kHead) + "am_proc_start: [0,2518,10059,com.x:bg,added application,com.x:bg]\n",
      options);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].flattened, "com.x");
  EXPECT_EQ(log.calls[0].componentPackage, "");
}

// A front change without a restart or resume of the same component near it (a monkey launch,
// a focus change between windows) is counted and named: the library hears nothing of it.
TEST(replay_event_layouts, FrontChangesWithoutAResumeAreCounted) {
  ReadLog log = read(fixture("front-changes.txt"));
  EXPECT_TRUE(log.malformed.empty());
  EXPECT_EQ(log.frontChanges, 4u);
  std::vector<std::string> named;
  for (const FrontChange &change : log.firstFrontChanges) {
    named.push_back(std::to_string(change.line) + " " + change.component +
                    (change.user ? " user " + std::to_string(change.user) : ""));
  }
  EXPECT_EQ(named, (std::vector<std::string>{
                       "2 com.example.game/.MainActivity", "3 com.example.notes/.Edit",
                       "4 com.example.game/.MainActivity", "7 com.example.mail/.Inbox user 10"}));
  // Without times, nearness is counted in lines.
  ReadLog brief = read(
      "I/wm_set_resumed_activity( 1520): [0,com.a/.B,resumeTopActivity]\n"
      "I/wm_resume_activity( 1520): [0,1,1,com.a/.B]\n"
      "I/wm_set_resumed_activity( 1520): [0,com.c/.D,setFocusedTask]\n");
  EXPECT_EQ(brief.frontChanges, 1u);
}

}  // namespace
