// faults of the library's peers: the game daemon, the performance-lock library, the catalog
// file and the processes it colocates. In every case the call returns, nothing crashes, no
// descriptor is left open, and the next call works once the peer is back.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "common/properties.h"
#include "gamed/gamed_client.h"
#include "perf/perf_lock.h"
#include "sim/device_root.h"
#include "sim/dlopened_library.h"
#include "sim/gamed_listener.h"
#include "sim/log_capture.h"
#include "sim/perf_journal.h"
#include "testing/catalog_texts.h"
#include "zan_gt.h"

// Fault injection for the colocation walk: when armed, the n-th opendir of the test removes the
// fake process first, as if it had exited just then.
namespace {
int gOpendirCalls = 0;
int gExitAtOpendir = 0;
std::string gExitingProcess;

int removeEntry(const char *path, const struct stat *, int, struct FTW *) {
  remove(path);
  return 0;
}
}  // namespace

extern "C" DIR *opendir(const char *name) {
  using Opendir = DIR *(*)(const char *);
  static Opendir real = reinterpret_cast<Opendir>(dlsym(RTLD_NEXT, "opendir"));
  if (gExitAtOpendir && ++gOpendirCalls == gExitAtOpendir) {
    nftw(gExitingProcess.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  return real(name);
}

namespace zangt {
namespace {

using sim::DeviceRoot;
using sim::GamedListener;
using sim::PerfJournal;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char *kCatalog = testing::kEveryListCatalog;
constexpr const char kGame[] = "com.game/.Main/1";
constexpr const char kOther[] = "com.other/.Main/1";
constexpr const char kProperties[][32] = {
    "persist.debug.gtlogs_enable", "debug.enable.gamed",    "ro.vendor.extension_library",
    "sys.games.gt.prof",           "sched.colocate.enable",
};

int openDescriptors() {
  int count = 0;
  if (DIR *dir = ::opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

bool logged(const std::string &text) {
  for (const std::string &line : sim::loggedTexts()) {
    if (line == text) return true;
  }
  return false;
}

class faults : public ::testing::Test {
 protected:
  void SetUp() override {
    descriptors_ = openDescriptors();
    root_.writeCatalog(kCatalog);
    property_set(zangt::kDebugLogProperty, "1");
    sim::clearLog();
  }
  void TearDown() override {
    activity_trigger_deinit();
    destroyGamedClient();
    for (const char *key : kProperties) property_set(key, "");
    unsetenv("ZAN_PERF_STUB_BASE");
    sim::clearLog();
    EXPECT_EQ(openDescriptors(), descriptors_) << "a descriptor was left open";
  }

  void initGamed() {
    property_set(zangt::kGamedModeProperty, "1");
    activity_trigger_init();
    sim::clearLog();
  }

  // One event of every kind; each must return whatever the daemon does.
  static void everyEvent() {
    int flags = 0;
    activity_trigger_start(kGame, &flags);
    activity_trigger_pause(kGame);
    activity_trigger_resume(kGame);
    activity_trigger_stop(kGame);
  }

  // A daemon in place again: the next event reaches it.
  void expectDaemonReachable() {
    GamedListener daemon(root_.at("dev/socket/gamed"));
    ASSERT_TRUE(daemon.listening());
    activity_trigger_resume(kGame);
    std::vector<sim::GamedMessage> messages = daemon.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].opcode(), 18u);
    EXPECT_EQ(messages[0].name(), "com.game");
  }

  DeviceRoot root_;
  int descriptors_ = 0;
};

// Each row leaves the daemon's socket path in one broken state.
struct DaemonFault {
  const char *name;
  void (*arrange)(const std::string &socketPath);
  const char *connectError;
};

const DaemonFault kDaemonFaults[] = {
    {"absent", [](const std::string &) {},
     "Failed in connect to socket: errno=2 (No such file or directory)"},
    {"stale socket file",
     [](const std::string &path) {
       // Bound and closed without unlink: the file stays, nobody listens.
       int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
       bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
       close(fd);
     },
     "Failed in connect to socket: errno=111 (Connection refused)"},
    {"regular file",
     [](const std::string &path) {
       FILE *f = fopen(path.c_str(), "w");
       if (f) fclose(f);
     },
     "Failed in connect to socket: errno=111 (Connection refused)"},
};

TEST_F(faults, Gamed_UnreachableDaemonLosesTheMessageAndLaterCallsWork) {
  for (const DaemonFault &fault : kDaemonFaults) {
    SCOPED_TRACE(fault.name);
    const std::string path = root_.at("dev/socket/gamed");
    unlink(path.c_str());
    fault.arrange(path);
    initGamed();
    everyEvent();
    EXPECT_TRUE(logged(fault.connectError));
    // The package still counts as sent: the stop above was accepted, not refused.
    EXPECT_FALSE(logged("PAUSE or STOP received for the previous app : com.game , just return"));
    unlink(path.c_str());
    expectDaemonReachable();
    activity_trigger_deinit();
  }
}

TEST_F(faults, Gamed_StreamListenerIsRefusedByType) {
  GamedListener wrongType(root_.at("dev/socket/gamed"), 64, SOCK_STREAM);
  ASSERT_TRUE(wrongType.listening());
  initGamed();
  everyEvent();
  EXPECT_TRUE(logged("Failed in connect to socket: errno=91 (Protocol wrong type for socket)"));
  EXPECT_THAT(wrongType.drain(), IsEmpty());
}

// A daemon that stopped accepting: the non-blocking connect fails at once instead of holding
// the system process's thread until the daemon drains its queue.
TEST_F(faults, Gamed_FullBacklogFailsAtOnce) {
  GamedListener busy(root_.at("dev/socket/gamed"), 1);
  ASSERT_TRUE(busy.listening());
  initGamed();
  for (int i = 0; i < 20; ++i) activity_trigger_resume(kGame);
  EXPECT_TRUE(logged("Failed in connect to socket: errno=11 (Resource temporarily unavailable)"));
  size_t queued = busy.drain().size();
  EXPECT_GE(queued, 1u);
  EXPECT_LT(queued, 20u);
  activity_trigger_resume(kGame);
  EXPECT_EQ(busy.drain().size(), 1u);
}

TEST_F(faults, Gamed_NoDescriptorLeftForTheSocket) {
  GamedListener daemon(root_.at("dev/socket/gamed"));
  initGamed();
  // Every descriptor in use: the socket cannot be made, the connect on -1 fails.
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  rlimit tight = saved;
  int lowestFree = dup(0);
  close(lowestFree);
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  activity_trigger_resume(kGame);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(logged("game client socket creation Failed"));
  EXPECT_TRUE(logged("Failed in connect to socket: errno=9 (Bad file descriptor)"));
  EXPECT_THAT(daemon.drain(), IsEmpty());
  activity_trigger_resume(kGame);
  EXPECT_EQ(daemon.drain().size(), 1u);
}

// Results of the performance-lock library are never tested: negative handles are passed back.
TEST_F(faults, PerfLock_NegativeHandlesArePassedOn) {
  PerfJournal journal(root_.at("journal"));
  setenv("ZAN_PERF_STUB_BASE", "-100", 1);
  property_set(zangt::kPerfLockLibraryProperty, zangt::sim::kRecordingStub);
  property_set(zangt::kGameProfileProperty, "5");
  activity_trigger_init();
  int flags = 0;
  activity_trigger_start(kGame, &flags);
  EXPECT_EQ(activity_trigger_networkOptsCheck(0, 0, "com.game"), -98);
  activity_trigger_start(kOther, &flags);
  activity_trigger_start(kGame, &flags);
  activity_trigger_deinit();
  EXPECT_THAT(
      texts(journal.calls()),
      ElementsAre("load", "perf_lock_use_profile(0, 5) = -99",
                  "perf_lock_acq(-99, 100, [1119961088, 0], 2) = -98",
                  "perf_lock_use_profile(-98, -1) = -97", "perf_lock_use_profile(0, 5) = -96",
                  "perf_lock_use_profile(-96, -1) = -95", "unload"));
  EXPECT_EQ(flags, 1);
}

// A private copy of the stub on the loader's search path, removed again whatever happens.
class StubCopy {
 public:
  StubCopy()
      : name_("libperflock-vanishing-" + std::to_string(getpid()) + ".so"),
        path_(std::string(ZAN_GT_STUB_DIR) + "/" + name_) {
    restore();
  }
  ~StubCopy() { remove(); }
  void restore() const {
    std::filesystem::copy_file(std::string(ZAN_GT_STUB_DIR) + "/libperflock-stub.so", path_,
                               std::filesystem::copy_options::overwrite_existing);
  }
  void remove() const { unlink(path_.c_str()); }
  const std::string &name() const { return name_; }

 private:
  std::string name_;
  std::string path_;
};

TEST_F(faults, PerfLock_LibraryFileVanishesBetweenInits) {
  PerfJournal journal(root_.at("journal"));
  StubCopy stub;
  property_set(zangt::kPerfLockLibraryProperty, stub.name().c_str());
  property_set(zangt::kGameProfileProperty, "3");
  int flags = 0;

  activity_trigger_init();
  ASSERT_TRUE(perfLockFullyBound());
  // Removed while bound: the mapping stays, the calls still land.
  stub.remove();
  activity_trigger_start(kGame, &flags);
  EXPECT_EQ(activity_trigger_networkOptsCheck(1, 0, kGame), 1002);
  activity_trigger_deinit();
  EXPECT_THAT(texts(journal.take()),
              ElementsAre("load", "perf_lock_use_profile(0, 3) = 1001",
                          "perf_lock_acq(1001, 100, [1119961088, 1], 2) = 1002",
                          "perf_lock_use_profile(1002, -1) = 1003", "unload"));

  sim::clearLog();
  activity_trigger_init();
  EXPECT_TRUE(logged("void open_perf_lock() Failed to (dl)open perf lock\n"));
  EXPECT_EQ(perfLockBinding().library, nullptr);
  activity_trigger_start(kGame, &flags);
  EXPECT_EQ(activity_trigger_networkOptsCheck(0, 0, "com.game"), 1002);  // handle unchanged
  activity_trigger_deinit();
  EXPECT_THAT(texts(journal.take()), IsEmpty());

  stub.restore();
  activity_trigger_init();
  EXPECT_TRUE(perfLockFullyBound());
  EXPECT_EQ(activity_trigger_networkOptsCheck(0, 0, "com.game"), 1001);
  activity_trigger_deinit();
  EXPECT_THAT(texts(journal.take()),
              ElementsAre("load", "perf_lock_acq(0, 100, [1119961088, 0], 2) = 1001",
                          "perf_lock_use_profile(1001, -1) = 1002", "unload"));
}

TEST_F(faults, Catalog_ReplacedOrMissingBetweenInits) {
  const std::string path = root_.catalogPath();
  activity_trigger_init();
  ASSERT_TRUE(isWhiteListed(kGame, kResolutionOverrideApps));

  // A directory in its place: refused, the loaded catalog stays until deinit.
  root_.removeCatalog();
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  sim::clearLog();
  activity_trigger_init();
  EXPECT_TRUE(logged("Document not parsed successfully"));
  int flags = 0;
  activity_trigger_start(kGame, &flags);
  EXPECT_EQ(flags, 1);
  activity_trigger_deinit();
  activity_trigger_init();
  flags = 0;
  activity_trigger_start(kGame, &flags);
  EXPECT_EQ(flags, 0);

  // Missing: no message from the loader, nothing listed.
  rmdir(path.c_str());
  activity_trigger_deinit();
  sim::clearLog();
  activity_trigger_init();
  EXPECT_FALSE(logged("Document not parsed successfully"));
  EXPECT_TRUE(catalogList(kResolutionOverrideApps).empty());

  // Back again: the next init loads it.
  root_.writeCatalog(kCatalog);
  activity_trigger_init();
  flags = 0;
  activity_trigger_start(kGame, &flags);
  EXPECT_EQ(flags, 1);
}

class faults_colocation : public faults {
 protected:
  void SetUp() override {
    faults::SetUp();
    activity_trigger_init();
    sim::clearLog();
  }
  void TearDown() override {
    gExitAtOpendir = 0;
    gOpendirCalls = 0;
    faults::TearDown();
  }
  std::string groupOf(int tid) const {
    return root_.readFile("proc/" + std::to_string(tid) + "/sched_group_id");
  }
};

TEST_F(faults_colocation, ProcessStart_ProcessExitsBeforeEitherPass) {
  constexpr int kPid = 4100;
  for (int exitAt : {1, 2}) {
    SCOPED_TRACE(exitAt == 1 ? "before the first pass" : "between the passes");
    root_.addProcess(kPid, {4100, 4101, 4102});
    gExitingProcess = root_.at("proc/" + std::to_string(kPid));
    gOpendirCalls = 0;
    gExitAtOpendir = exitAt;
    sim::clearLog();
    activity_trigger_process_start("com.game", kPid);
    gExitAtOpendir = 0;
    EXPECT_TRUE(logged("Request for Sched Colocation of Game package: com.game"));
    EXPECT_FALSE(logged("Sched Colocation enabled for Game com.game"));
    // The first pass's writes stand when the process went between the passes.
    EXPECT_EQ(groupOf(4101), exitAt == 1 ? "" : "4100");
    for (int tid : {4100, 4101, 4102}) {
      nftw(root_.at("proc/" + std::to_string(tid)).c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
  }
  // Later calls work.
  root_.addProcess(kPid, {4100, 4101});
  activity_trigger_process_start("com.game", kPid);
  EXPECT_EQ(groupOf(4101), "4100");
  EXPECT_TRUE(logged("Sched Colocation enabled for Game com.game"));
}

// Real processes that exit while the walk reads their task directory.
TEST_F(faults_colocation, ProcessStart_RealProcessesExitingDuringTheWalk) {
  root_.linkRealProc();
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    activity_trigger_process_start("com.game", child);
    waitpid(child, nullptr, 0);
    activity_trigger_process_start("com.game", child);  // reaped: no task directory
  }
  int requests = 0;
  for (const std::string &line : sim::loggedTexts()) {
    requests += line == "Request for Sched Colocation of Game package: com.game";
  }
  EXPECT_EQ(requests, 2 * kRounds);
}

TEST_F(faults_colocation, ProcessStart_ThousandsOfThreadsAllWritten) {
  constexpr int kPid = 20000;
  constexpr int kThreads = 5000;
  std::vector<int> threads;
  for (int i = 0; i < kThreads; ++i) threads.push_back(kPid + i);
  root_.addProcess(kPid, threads);
  activity_trigger_process_start("com.game", kPid);
  EXPECT_TRUE(logged("Sched Colocation enabled for Game com.game"));
  int written = 0;
  for (int tid : threads) written += groupOf(tid) == "20000";
  EXPECT_EQ(written, kThreads);
}

}  // namespace
}  // namespace zangt
