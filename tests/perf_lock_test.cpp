// Binding the performance-lock library: every way a bind fails, what a successful one resets,
// and the two ways of unbinding (close_perf_lock and deinit's release).
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/properties.h"
#include "perf/perf_lock.h"
#include "sim/device_root.h"
#include "sim/log_capture.h"
#include "sim/perf_journal.h"
#include "zan_gt.h"

namespace zangt::sim {
void PrintTo(const LogLine &line, std::ostream *out) {
  *out << "{" << line.priority << ", " << line.tag << ", \"" << line.text << "\"}";
}
}  // namespace zangt::sim

namespace zangt {
namespace {

using sim::capturedLog;
using sim::clearLog;
using sim::DeviceRoot;
using sim::loggedTexts;
using sim::LogLine;
using sim::PerfJournal;

constexpr const char kLibraryProperty[] = "ro.vendor.extension_library";
constexpr const char kStub[] = "libperflock-stub.so";
constexpr const char *kProperties[] = {"persist.debug.gtlogs_enable", kLibraryProperty,
                                       "sys.games.gt.prof"};

constexpr const char kCatalog[] =
    "<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"com.game\"/></GameTriggerApps>"
    "</AppCatalog>";
constexpr const char kGame[] = "com.game/.Main/1";

// A link to the full stub under another name, in the folder the loader searches.
class StubLink {
 public:
  explicit StubLink(std::string name) : path_(std::string(ZAN_GT_STUB_DIR) + "/" + name) {}
  ~StubLink() { unlink(path_.c_str()); }
  StubLink(const StubLink &) = delete;
  StubLink &operator=(const StubLink &) = delete;
  bool create() const { return symlink(kStub, path_.c_str()) == 0; }

 private:
  std::string path_;
};

// A name unique to this process, padded with 'x' to `length` characters.
std::string stubName(const std::string &stem, size_t length) {
  std::string name = "libperflock-" + stem + "-" + std::to_string(getpid()) + "-";
  name.append(length - name.size() - 3, 'x');
  return name + ".so";
}

void expectUnbound() {
  const PerfLockBinding &binding = perfLockBinding();
  EXPECT_EQ(nullptr, binding.library);
  EXPECT_EQ(nullptr, binding.perf_lock_use_profile);
  EXPECT_EQ(nullptr, binding.perf_lock_acq);
  EXPECT_FALSE(binding.bound);
}

class perf_lock : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.writeCatalog(kCatalog);
    clearLog();
  }
  void TearDown() override {
    // A fresh bind followed by deinit leaves nothing bound and no profile marked, whatever the
    // test left behind.
    property_set(kLibraryProperty, kStub);
    activity_trigger_init();
    activity_trigger_deinit();
    for (const char *key : kProperties) property_set(key, "");
    clearLog();
  }

  static void init(const char *library, bool logging = true) {
    property_set(zangt::kDebugLogProperty, logging ? "1" : "");
    property_set(kLibraryProperty, library ? library : "");
    activity_trigger_init();
  }

  DeviceRoot root_;
  PerfJournal journal_{root_.at("perf.journal")};
};

constexpr const char kPathNotFound[] = "void open_perf_lock()perflock path not found\n";
constexpr const char kInvalid[] = "void open_perf_lock()Invalid perf lock extn lib\n";
constexpr const char kOpenFailed[] = "void open_perf_lock() Failed to (dl)open perf lock\n";
constexpr const char kNoProfile[] = "void open_perf_lock() Failed to get user_profile perf lock\n";
constexpr const char kNoAcq[] = "void open_perf_lock() Failed to get perf_lock_acq\n";

struct BindFailure {
  const char *name;
  const char *library;  // ro.vendor.extension_library; null: unset
  const char *line;
  int priority = 3;
  bool loaded = false;  // the file was loaded, then closed again
};

// The absolute path names a file that would load if it were tried.
// clang-format off
const BindFailure kBindFailures[] = {
    {.name = "Unset",         .library = nullptr,                 .line = kPathNotFound},
    {.name = "Empty",         .library = "",                      .line = kPathNotFound},
    {.name = "AbsolutePath",  .library = ZAN_GT_STUB_DIR "/libperflock-stub.so", .line = kInvalid},
    {.name = "DirectoryPart", .library = "lib/libperflock-stub.so", .line = kInvalid},
    {.name = "TrailingSlash", .library = "libperflock-stub.so/",  .line = kInvalid},
    {.name = "SlashOnly",     .library = "/",                     .line = kInvalid},
    {.name = "Missing",       .library = "libperflock-missing.so", .line = kOpenFailed},
    {.name = "ProfileOnly",   .library = "libperflock-profile-only.so", .line = kNoAcq,
     .priority = 6, .loaded = true},
    {.name = "Neither",       .library = "libperflock-none.so",   .line = kNoProfile,
     .loaded = true},
};
// clang-format on

void PrintTo(const BindFailure &row, std::ostream *out) { *out << row.name; }

class perf_lock_bind : public perf_lock,
                       public ::testing::WithParamInterface<std::tuple<BindFailure, bool>> {};

TEST_P(perf_lock_bind, OpenPerfLock_Fails) {
  const auto &[row, logging] = GetParam();
  // Init with no library sets the debug-log switch; the bind under test is then called alone.
  init(nullptr, logging);
  property_set(kLibraryProperty, row.library ? row.library : "");
  clearLog();
  journal_.clear();

  open_perf_lock();

  std::vector<LogLine> expected;
  if (logging || row.priority == 6) expected.push_back({row.priority, "ANDR-PERF-LOGS", row.line});
  EXPECT_EQ(expected, capturedLog());
  std::vector<std::string> loads;
  if (row.loaded) loads = {"load", "unload"};
  EXPECT_EQ(loads, texts(journal_.calls()));
  expectUnbound();
}

INSTANTIATE_TEST_SUITE_P(BindFailures, perf_lock_bind,
                         ::testing::Combine(::testing::ValuesIn(kBindFailures), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BindFailure, bool>> &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_LogOn" : "_LogOff");
                         });

TEST_F(perf_lock, OpenPerfLock_NinetyOneCharacterNameUsedWhole) {
  std::string name = stubName("long", 91);
  StubLink link(name);
  ASSERT_TRUE(link.create());
  ASSERT_EQ(0, property_set(kLibraryProperty, name.c_str()));
  char stored[PROPERTY_VALUE_MAX];
  ASSERT_EQ(91, property_get(kLibraryProperty, stored, nullptr));

  activity_trigger_init();

  EXPECT_EQ(std::vector<std::string>{"load"}, texts(journal_.calls()));
  EXPECT_TRUE(perfLockFullyBound());
}

TEST_F(perf_lock, Init_TwiceLoadsOnce) {
  init(kStub);
  void *library = perfLockBinding().library;
  ASSERT_NE(nullptr, library);
  activity_trigger_init();
  EXPECT_EQ(library, perfLockBinding().library);

  // A direct call while bound returns before reading anything.
  clearLog();
  open_perf_lock();
  EXPECT_TRUE(loggedTexts().empty());
  EXPECT_EQ(std::vector<std::string>{"load"}, texts(journal_.calls()));
}

// The release removes a profile whether or not one is in force, passing the handle as it stands.
TEST_F(perf_lock, Deinit_RemovesProfileAndKeepsHandle) {
  for (bool profileInUse : {false, true}) {
    SCOPED_TRACE(profileInUse);
    init(kStub);
    texts(journal_.take());
    if (profileInUse) {
      property_set(zangt::kGameProfileProperty, "5");
      int flags = 0;
      activity_trigger_start(kGame, &flags);
      ASSERT_EQ(std::vector<std::string>{"perf_lock_use_profile(0, 5) = 1001"},
                texts(journal_.take()));
      ASSERT_EQ(1, perfLockBinding().profileInUse);
    } else {
      activity_trigger_networkOptsCheck(1, 0, nullptr);
      texts(journal_.take());
      ASSERT_EQ(0, perfLockBinding().profileInUse);
    }
    ASSERT_EQ(1001, perfLockBinding().lockHandle);

    activity_trigger_deinit();

    EXPECT_EQ((std::vector<std::string>{"perf_lock_use_profile(1001, -1) = 1002", "unload"}),
              texts(journal_.take()));
    EXPECT_EQ(1001, perfLockBinding().lockHandle);
    EXPECT_EQ(0, perfLockBinding().profileInUse);
    expectUnbound();
  }
}

TEST_F(perf_lock, ClosePerfLock_MakesNoCallAndKeepsMark) {
  close_perf_lock();  // unbound: nothing to do
  expectUnbound();

  init(kStub);
  property_set(zangt::kGameProfileProperty, "5");
  int flags = 0;
  activity_trigger_start(kGame, &flags);
  texts(journal_.take());

  close_perf_lock();

  EXPECT_EQ(std::vector<std::string>{"unload"}, texts(journal_.take()));
  EXPECT_EQ(1, perfLockBinding().profileInUse);
  EXPECT_EQ(1001, perfLockBinding().lockHandle);
  expectUnbound();

  // Unbinding cleared the bound mark, so the next init binds again.
  activity_trigger_init();
  EXPECT_EQ(std::vector<std::string>{"load"}, texts(journal_.take()));
  EXPECT_TRUE(perfLockFullyBound());
  EXPECT_EQ(0, perfLockBinding().lockHandle);
}

TEST_F(perf_lock, Init_AfterDeinitBindsAgain) {
  init(kStub);
  activity_trigger_deinit();
  activity_trigger_init();

  EXPECT_TRUE(perfLockFullyBound());
  EXPECT_TRUE(perfLockBinding().bound);
  // The library was loaded anew: its call count starts again.
  EXPECT_EQ(1001, activity_trigger_networkOptsCheck(1, 0, nullptr));
  EXPECT_EQ((std::vector<std::string>{"load", "perf_lock_use_profile(0, -1) = 1001", "unload",
                                      "load", "perf_lock_acq(0, 100, [1119961088, 1], 2) = 1001"}),
            texts(journal_.calls()));
}

// The file appears only after a first init has failed to load it; a failed bind leaves the
// handle alone, a successful one resets it to 0.
TEST_F(perf_lock, Init_FailedBindThenBoundLater) {
  init(kStub);
  ASSERT_EQ(1001, activity_trigger_networkOptsCheck(1, 0, nullptr));
  close_perf_lock();
  texts(journal_.take());

  std::string name = stubName("later", 40);
  StubLink link(name);
  init(name.c_str());
  EXPECT_EQ(1001, perfLockBinding().lockHandle);
  expectUnbound();
  EXPECT_TRUE(texts(journal_.take()).empty());
  std::vector<std::string> lines = loggedTexts();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), kOpenFailed));

  ASSERT_TRUE(link.create());
  clearLog();
  activity_trigger_init();

  EXPECT_EQ(std::vector<std::string>{"load"}, texts(journal_.take()));
  EXPECT_TRUE(perfLockFullyBound());
  EXPECT_EQ(0, perfLockBinding().lockHandle);
  for (const std::string &text : loggedTexts()) {
    EXPECT_NE(0u, text.rfind("void open_perf_lock()", 0)) << text;
  }
}

}  // namespace
}  // namespace zangt
