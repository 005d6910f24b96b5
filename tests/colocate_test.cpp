// Process colocation: the pid goes, as bare digits, into the sched_group_id file of every
// thread of a listed game's process, on both passes, and nowhere else.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/properties.h"
#include "sched/colocate.h"
#include "sim/device_root.h"
#include "sim/log_capture.h"
#include "zan_gt.h"

using zangt::sim::clearLog;
using zangt::sim::DeviceRoot;
using zangt::sim::loggedTexts;

namespace {

// The entry names an activity and a version, yet the tests expect the bare text "com.game" to
// match it, and "com.game/Main" and "com.game/Main/7" to be refused.
constexpr const char kCatalog[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<AppCatalog>
  <GameColocateApps>
    <AppAttributes PackageName="com.game" ActivityName="Main" VersionCode="7"/>
  </GameColocateApps>
</AppCatalog>
)";

// Both texts are compared as whole lines, so they must equal what the library logs character for
// character.
constexpr const char kRequest[] = "Request for Sched Colocation of Game package: com.game";
constexpr const char kEnabled[] = "Sched Colocation enabled for Game com.game";

// The file sits directly under proc by thread id, not under the process's task directory: 813
// gives "proc/813/sched_group_id".
std::string groupFile(int tid) { return "proc/" + std::to_string(tid) + "/sched_group_id"; }

// Compares whole lines, so a line that only begins with the text or contains it does not count.
bool logged(const std::string &text) {
  for (const std::string &line : loggedTexts()) {
    if (line == text) return true;
  }
  return false;
}

// Each test starts with one listed game, debug logging on and an empty captured log, so every line
// it then sees comes from its own calls.
class colocate : public ::testing::Test {
 protected:
  void SetUp() override {
    root.writeCatalog(kCatalog);
    // Set before init, which is where a change of this property is taken up; the test with logging
    // off has to call init again for the same reason.
    property_set(zangt::kDebugLogProperty, "1");
    activity_trigger_init();
    // Drops whatever init logged, since several tests expect the log to be empty or to hold one
    // exact line.
    clearLog();
  }
  void TearDown() override {
    // Properties and the log outlive a single test, so both switches go back to unset here, or the
    // next test would inherit them.
    property_set(zangt::kColocateProperty, "");
    property_set(zangt::kDebugLogProperty, "");
    // Init runs once more so that the emptied log property takes effect; deinit then releases what
    // that init loaded.
    activity_trigger_init();
    activity_trigger_deinit();
    clearLog();
  }

  DeviceRoot root;
};

// Gives each thread's file a different state: 812 and 2000 plain, 813 already filled, 814 a pipe,
// 2001 missing. One call must cope with them all, and a missing file must not stop the walk.
TEST_F(colocate, ProcessStart_WritesEveryThreadOnBothPasses) {
  root.addProcess(812, {812, 813, 814, 2000, 2001});
  // 813's file already holds text: the write starts at offset 0 and neither truncates nor
  // appends.
  root.writeFile(groupFile(813), "abcdef");
  // 814's file is a pipe: it shows every single write, so it counts the passes.
  ASSERT_EQ(0, unlink(root.at(groupFile(814)).c_str()));
  ASSERT_EQ(0, mkfifo(root.at(groupFile(814)).c_str(), 0600));
  // The reader has to be open before the call, because opening a pipe for writing needs a reader.
  // O_NONBLOCK lets this open return although there is no writer yet.
  int pipeReader = open(root.at(groupFile(814)).c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(pipeReader, 0);
  // 2001 offers no file: nothing may be created for it.
  ASSERT_EQ(0, unlink(root.at(groupFile(2001)).c_str()));
  // Where "." and ".." of the task directory would lead.
  root.writeFile("proc/sched_group_id", "");
  // proc/./sched_group_id and proc/../sched_group_id resolve to these two files, so a walk that
  // followed the dot entries would leave the pid in one of them.
  root.writeFile("sched_group_id", "");

  activity_trigger_process_start("com.game", 812);

  EXPECT_EQ("812", root.readFile(groupFile(812)));
  // Three bytes over "abcdef" from offset 0 leave "812def". Truncating would leave "812",
  // appending "abcdef812".
  EXPECT_EQ("812def", root.readFile(groupFile(813)));
  char written[64] = {};
  // Two passes of three digits make 6 bytes; a newline or a terminating NUL would make 8, a third
  // pass 9. The buffer has room to show either.
  EXPECT_EQ(6, read(pipeReader, written, sizeof written));
  EXPECT_STREQ("812812", written);
  close(pipeReader);
  EXPECT_EQ("812", root.readFile(groupFile(2000)));
  struct stat st;
  EXPECT_NE(0, stat(root.at(groupFile(2001)).c_str(), &st));
  EXPECT_EQ("", root.readFile("proc/sched_group_id"));
  EXPECT_EQ("", root.readFile("sched_group_id"));

  std::vector<std::string> texts = loggedTexts();
  // Guards the index below: with fewer than two lines, size() - 2 would wrap around, as it is
  // unsigned.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(kRequest, texts[texts.size() - 2]);
  EXPECT_EQ(kEnabled, texts.back());
}

// Calls the worker directly, past the switch and the catalog. It reports a missing process as -1
// and logs nothing either way, so the request and enabled lines belong to its caller.
TEST_F(colocate, SchedColocateProcess_Result) {
  root.addProcess(812, {812});
  EXPECT_EQ(0, zangt::schedColocateProcess({"com.game", 812}));
  EXPECT_EQ("812", root.readFile(groupFile(812)));
  EXPECT_EQ(-1, zangt::schedColocateProcess({"com.game", 4242}));
  EXPECT_TRUE(loggedTexts().empty());
}

TEST_F(colocate, ProcessStart_Switch) {
  struct Row {
    const char *value;  // "" leaves the property unset
    bool on;
  };
  // The value counts as its leading decimal number and zero means off: "0x5" stops at the x and
  // gives 0, " 3" skips the space and gives 3, "abc" gives 0. Unset is on.
  const std::vector<Row> rows = {
      {.value = "", .on = true},     {.value = "1", .on = true},    {.value = "2", .on = true},
      {.value = "-1", .on = true},   {.value = " 3", .on = true},   {.value = "0", .on = false},
      {.value = "abc", .on = false}, {.value = "0x5", .on = false}, {.value = "-0", .on = false},
  };
  root.addProcess(812, {812, 813});
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(zangt::kColocateProperty) + " '" + row.value + "'");
    property_set(zangt::kColocateProperty, row.value);
    // The write does not truncate, so without this reset an "off" row would still find the "812"
    // of an earlier row.
    root.writeFile(groupFile(812), "");
    root.writeFile(groupFile(813), "");
    clearLog();
    // No init comes between property_set and this call, so the switch has to be read at each
    // process start.
    activity_trigger_process_start("com.game", 812);
    EXPECT_EQ(row.on ? "812" : "", root.readFile(groupFile(812)));
    EXPECT_EQ(row.on ? "812" : "", root.readFile(groupFile(813)));
    EXPECT_EQ(row.on, logged(kEnabled));
    if (!row.on) {
      EXPECT_TRUE(loggedTexts().empty());
    }
  }
}

// Switched off, the call returns before any test: no line of its own and none of the lookup's.
TEST_F(colocate, ProcessStart_SwitchOffSilent) {
  root.addProcess(812, {812});
  property_set(zangt::kColocateProperty, "0");
  // With the switch on, the null string and pid 0 would each log the refusal line, and the
  // unlisted package would log the lookup's line.
  activity_trigger_process_start(nullptr, 812);
  activity_trigger_process_start("com.game", 0);
  activity_trigger_process_start("com.game", 812);
  activity_trigger_process_start("com.other", 812);
  EXPECT_TRUE(loggedTexts().empty());
  EXPECT_EQ("", root.readFile(groupFile(812)));
}

// Walks the refusals in the order the call meets them: bad arguments before the lookup, then no
// match in the catalog, then a match whose process cannot be walked. Only the last kind logs the
// request, and none logs the enabled line.
TEST_F(colocate, ProcessStart_Refused) {
  struct Row {
    const char *what;
    const char *flattened;
    int pid;
    bool lookup;   // the catalog was asked
    bool request;  // "Request for Sched Colocation ..." was logged
  };
  // clang-format off
  const std::vector<Row> rows = {
      {.what = "pid 0", .flattened = "com.game", .pid = 0, .lookup = false, .request = false},
      {.what = "null string", .flattened = nullptr, .pid = 812, .lookup = false,
       .request = false},
      {.what = "negative pid", .flattened = "com.game", .pid = -1, .lookup = true,
       .request = true},
      {.what = "INT_MIN", .flattened = "com.game", .pid = INT_MIN, .lookup = true,
       .request = true},
      {.what = "no such process", .flattened = "com.game", .pid = 4242, .lookup = true,
       .request = true},
      {.what = "activity token", .flattened = "com.game/Main", .pid = 812, .lookup = true,
       .request = false},
      {.what = "activity and version", .flattened = "com.game/Main/7", .pid = 812,
       .lookup = true, .request = false},
      {.what = "unlisted package", .flattened = "com.other", .pid = 812, .lookup = true,
       .request = false},
  };
  // clang-format on
  root.addProcess(812, {812, 813});
  // The files are not reset between rows, because no row may write to them.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    clearLog();
    activity_trigger_process_start(row.flattened, row.pid);
    std::vector<std::string> texts = loggedTexts();
    if (!row.lookup) {
      EXPECT_EQ(std::vector<std::string>{"App flattened string is NULL OR pid is 0"}, texts);
    } else {
      ASSERT_FALSE(texts.empty());
      // rfind with position 0 can only match at the start, which makes this a prefix test.
      EXPECT_EQ(0u, texts[0].rfind("flattenedString:", 0));
    }
    EXPECT_EQ(row.request, logged(kRequest));
    EXPECT_FALSE(logged(kEnabled));
    EXPECT_EQ("", root.readFile(groupFile(812)));
    EXPECT_EQ("", root.readFile(groupFile(813)));
  }
}

TEST_F(colocate, ProcessStart_LoggingOffWritesTheSame) {
  property_set(zangt::kDebugLogProperty, "");
  activity_trigger_init();
  clearLog();
  root.addProcess(812, {812, 813});
  activity_trigger_process_start("com.game", 812);
  // Pid 0 would log the refusal line if logging were on, so the empty log below covers that path
  // too.
  activity_trigger_process_start("com.game", 0);
  EXPECT_EQ("812", root.readFile(groupFile(812)));
  EXPECT_EQ("812", root.readFile(groupFile(813)));
  EXPECT_TRUE(loggedTexts().empty());
}

TEST_F(colocate, ProcessStart_ThousandsOfThreads) {
  std::vector<int> threads;
  for (int tid = 30000; tid < 34000; ++tid) threads.push_back(tid);
  root.addProcess(30000, threads);
  activity_trigger_process_start("com.game", 30000);
  for (int tid : threads) {
    // Stops at the first miss, so a broken walk gives one failure rather than up to 4000.
    if (root.readFile(groupFile(tid)) != "30000") {
      ADD_FAILURE() << "thread " << tid << " not written";
      break;
    }
  }
  EXPECT_EQ(kEnabled, loggedTexts().back());
}

// Counts the entries whose name does not start with a dot, one per thread. A directory that cannot
// be opened counts as 0.
size_t taskCount(const std::string &taskDir) {
  size_t tasks = 0;
  if (DIR *dir = opendir(taskDir.c_str())) {
    while (const dirent *entry = readdir(dir)) tasks += entry->d_name[0] != '.';
    closedir(dir);
  }
  return tasks;
}

// A desktop kernel has no sched_group_id files: every open fails, and the walk still ran.
TEST_F(colocate, ProcessStart_RealProcess) {
  // The child reports through ready once its threads exist; hold keeps those threads blocked until
  // the parent closes its write end.
  int ready[2];
  int hold[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(hold));
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    // The child must drop its own copy of the write end, or its threads would never see end of
    // file and the joins would hang.
    close(hold[1]);
    // A runtime may run threads of its own in every process (qemu-user does): count them first.
    char before = static_cast<char>(taskCount("/proc/self/task"));
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([&] {
        char byte;
        (void)!read(hold[0], &byte, 1);
      });
    }
    (void)!write(ready[1], &before, 1);
    for (std::thread &thread : threads) thread.join();
    // Leaves without running the exit handlers and static destructors copied from the test
    // program.
    _exit(0);
  }
  // With the parent's copy closed, the read below returns 0 if the child dies early, instead of
  // blocking.
  close(ready[1]);
  close(hold[0]);
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));

  // The byte already includes the child's main thread: with 1 counted before, 4 are expected now.
  EXPECT_EQ(static_cast<size_t>(byte) + 3, taskCount("/proc/" + std::to_string(child) + "/task"));

  root.linkRealProc();
  activity_trigger_process_start("com.game", child);
  std::vector<std::string> texts = loggedTexts();

  // Must come before waitpid: the threads end only at this end of file, and the child exits only
  // after joining them.
  close(hold[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(kRequest, texts[texts.size() - 2]);
  EXPECT_EQ(kEnabled, texts.back());
}

}  // namespace
