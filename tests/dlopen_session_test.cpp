// One whole session as the system process plays it: the built library loaded with dlopen, every
// entry point reached through dlsym, both modes, against the stub profile library and a listener.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/properties.h"
#include "perf/network_opts.h"
#include "sim/device_root.h"
#include "sim/dlopened_library.h"
#include "sim/gamed_listener.h"
#include "sim/log_capture.h"
#include "sim/perf_journal.h"

// Plays two sessions on one loaded library, the first applying profiles through the stub, the
// second handing events to a daemon. Properties are set before each init, and effects are read
// back from the stub's journal, the log, files under the device root and the daemon's socket. The
// stub numbers its results from 1001 after each load, so the journal shows which handle is passed
// on to which call.
extern "C" int property_set(const char *key, const char *value);

using zangt::sim::clearLog;
using zangt::sim::DeviceRoot;
using zangt::sim::DlopenedLibrary;
using zangt::sim::GamedListener;
using zangt::sim::GamedMessage;
using zangt::sim::loggedTexts;
using zangt::sim::PerfJournal;

namespace {

// The declaration directly follows the opening parenthesis because XML allows nothing, not even a
// newline, before it.
constexpr const char kCatalog[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<AppCatalog>
  <ResolutionOverrideApps>
    <AppAttributes PackageName="com.game" ActivityName="Main"/>
  </ResolutionOverrideApps>
  <GameTriggerApps>
    <AppAttributes PackageName="com.game"/>
  </GameTriggerApps>
  <GameColocateApps>
    <AppAttributes PackageName="com.game"/>
  </GameColocateApps>
  <AnimTriggerApps>
    <AppAttributes PackageName="com.game" ActivityName="Main" WindowAnimationScale="0.5"/>
  </AnimTriggerApps>
  <NetTriggerApps>
    <AppAttributes PackageName="com.game"/>
  </NetTriggerApps>
</AppCatalog>
)";

// TearDown empties these; a property set by a new test has to be added here, or its value stays
// for the next test.
const std::vector<const char *> kProperties = {zangt::kDebugLogProperty, "debug.enable.gamed",
                                               zangt::kPerfLockLibraryProperty,
                                               zangt::kGameProfileProperty};

// Compares whole lines, so a text logged with a trailing newline has to be given with it, as
// "Profile Removed" is below.
bool logged(const std::string &text) {
  for (const std::string &line : loggedTexts()) {
    if (line == text) return true;
  }
  return false;
}

using Lines = std::vector<std::string>;

class dlopen_session : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char *key : kProperties) property_set(key, "");
    clearLog();
  }

  // Members are built in this order and destroyed in reverse: journal takes its path from root, so
  // root has to come first.
  DeviceRoot root;
  PerfJournal journal{root.at("perf.journal")};
  DlopenedLibrary library;
};

TEST_F(dlopen_session, EntryPoints_WholeSession) {
  root.writeCatalog(kCatalog);
  root.addProcess(812, {812, 813});
  property_set(zangt::kDebugLogProperty, "1");
  property_set(zangt::kPerfLockLibraryProperty, zangt::sim::kRecordingStub);
  property_set(zangt::kGameProfileProperty, "5");
  std::string error;
  ASSERT_TRUE(library.load(ZAN_GT_LIBRARY_PATH, error)) << error;

  library.init();
  EXPECT_EQ(Lines{"load"}, texts(journal.take()));
  EXPECT_TRUE(logged("Game trigger library initialized successfully"));
  EXPECT_TRUE(logged("Enable the gameD flag = 0"));

  // A listed game: resolution override, and its profile applied once.
  int flags = 0;
  library.start("com.game/Main/1", &flags);
  EXPECT_EQ(1, flags);
  library.resume("com.game/Main/1");
  EXPECT_EQ(Lines{"perf_lock_use_profile(0, 5) = 1001"}, texts(journal.take()));
  EXPECT_TRUE(logged("profile not in use. Profile Applied for com.game/Main/1\n"));

  // An unlisted activity: the profile goes, with the handle the apply returned.
  clearLog();
  // Starting from 6 instead of 0 shows that an unlisted activity neither sets nor clears a bit.
  flags = 6;
  library.start("com.other/Home/2", &flags);
  EXPECT_EQ(6, flags);
  EXPECT_EQ(Lines{"perf_lock_use_profile(1001, -1) = 1002"}, texts(journal.take()));
  EXPECT_TRUE(logged("Profile Removed\n"));

  clearLog();
  library.processStart("com.game", 812);
  EXPECT_EQ("812", root.readFile("proc/812/sched_group_id"));
  EXPECT_EQ("812", root.readFile("proc/813/sched_group_id"));
  EXPECT_EQ("Sched Colocation enabled for Game com.game", loggedTexts().back());

  float scale = 1.0f;
  library.animationScalesCheck("com.game/Main", 0, &scale);
  EXPECT_EQ(0.5f, scale);
  scale = 1.0f;
  library.animationScalesCheck("com.other/Main", 0, &scale);
  EXPECT_EQ(1.0f, scale);

  EXPECT_EQ(1003, library.networkOptsCheck(0, 0, "com.game"));
  EXPECT_EQ(1004, library.networkOptsCheck(0, 0, "com.other"));
  const std::string code = std::to_string(zangt::kNetworkRequestCode);
  // Removing the profile dropped handle 1002, so the first request passes 0. Its result 1003 goes
  // into the second, and 1004 into the removal at deinit. The second number in brackets is 0 for
  // the listed package and 1 for the other.
  EXPECT_EQ((Lines{"perf_lock_acq(0, 100, [" + code + ", 0], 2) = 1003",
                   "perf_lock_acq(1003, 100, [" + code + ", 1], 2) = 1004"}),
            texts(journal.take()));

  library.deinit();
  EXPECT_EQ((Lines{"perf_lock_use_profile(1004, -1) = 1005", "unload"}), texts(journal.take()));
  EXPECT_EQ(nullptr, *library.gamedClient);

  // Gamed mode: every event goes to the daemon, and no profile is touched.
  property_set(zangt::kGamedModeProperty, "1");
  // In place before the first event, since a message sent while nobody listens is lost.
  GamedListener daemon(root.gamedSocketPath());
  ASSERT_TRUE(daemon.listening());
  library.init();
  EXPECT_EQ(Lines{"load"}, texts(journal.take()));
  EXPECT_TRUE(logged("Enable the gameD flag = 1"));
  flags = 0;
  library.start("com.game/Main/1", &flags);
  EXPECT_NE(nullptr, *library.gamedClient);
  library.resume("com.game/Main/1");
  library.pause("com.game/Main/1");
  library.stop("com.game/Main/1");
  EXPECT_EQ(0, flags);
  std::vector<GamedMessage> messages = daemon.drain();
  ASSERT_EQ(4u, messages.size());
  for (uint32_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(132u, messages[i].bytes.size());
    // Opcodes follow the call order: start 17, resume 18, pause 19, stop 20. The name is the
    // package alone, without the activity and version of com.game/Main/1.
    EXPECT_EQ(17 + i, messages[i].opcode());
    EXPECT_EQ("com.game", messages[i].name());
  }
  EXPECT_TRUE(texts(journal.take()).empty());

  library.deinit();
  EXPECT_EQ(nullptr, *library.gamedClient);
  // Deinit sends the removal even though no profile was applied in this mode, hence handle 0.
  EXPECT_EQ((Lines{"perf_lock_use_profile(0, -1) = 1001", "unload"}), texts(journal.take()));
}

}  // namespace
