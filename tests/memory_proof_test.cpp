// Many load, reload and release cycles and whole event sessions in both modes, for the memory
// checkers: `make valgrind` runs this program under memcheck and fails on any error or lost
// byte; the sanitizer build runs it with leak checking. The assertions here only keep the
// cycles honest; the proof is the checker's report.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "common/properties.h"
#include "gamed/gamed_client.h"
#include "perf/perf_lock.h"
#include "sim/device_root.h"
#include "sim/gamed_listener.h"
#include "sim/log_capture.h"
#include "sim/perf_journal.h"
#include "zan_gt.h"

namespace zangt {
namespace {

using sim::DeviceRoot;
using sim::GamedListener;

constexpr int kCycles = 100;

// Every list, every kind of record and every string that a record may own or share.
constexpr const char kCatalog[] =
    "<AppCatalog>"
    "<ResolutionOverrideApps>"
    "  <AppAttributes PackageName=\"com.game\" ActivityName=\".Main\" VersionCode=\"7\"/>"
    "  <AppAttributes PackageName=\"com.wild\"/>"
    "  <AppAttributes ActivityName=\".NoPackage\" VersionCode=\"1\"/>"
    "</ResolutionOverrideApps>"
    "<GameTriggerApps><AppAttributes PackageName=\"com.game\"/>"
    "  <AppAttributes PackageName=\"\" ActivityName=\"\" VersionCode=\"\"/></GameTriggerApps>"
    "<GameColocateApps><AppAttributes PackageName=\"com.game\" ActivityName=\"a\" "
    "VersionCode=\"v\"/></GameColocateApps>"
    "<AnimTriggerApps>"
    "  <AppAttributes PackageName=\"com.game\" ActivityName=\".Main\" VersionCode=\"9\" "
    "WindowAnimationScale=\"0.5\" TransitionAnimationScale=\"1\" AnimatorDurationScale=\"2\"/>"
    "  <AppAttributes PackageName=\"com.bare\"/>"
    "  <AppAttributes ActivityName=\".Skipped\" WindowAnimationScale=\"3\"/>"
    "</AnimTriggerApps>"
    "<NetTriggerApps><AppAttributes PackageName=\"com.game\" ActivityName=\"a\"/></NetTriggerApps>"
    "<Other><AppAttributes PackageName=\"com.ignored\"/></Other>"
    "<GameTriggerApps><AppAttributes PackageName=\"com.second\" "
    "VersionCode=\"3\"/></GameTriggerApps>"
    "</AppCatalog>";

// Documents the loader refuses after the reader built a tree, so that tree must be freed too.
const char *const kRefused[] = {
    ("<appcatalog><GameTriggerApps><AppAttributes PackageName=\"x\"/>"
     "</GameTriggerApps></appcatalog>"),
    "<!DOCTYPE AppCatalog [<!ENTITY e \"x\">]><AppCatalog/>",
    "<!-- no root -->",
    "not xml at all",
};

constexpr const char kProperties[][32] = {
    "persist.debug.gtlogs_enable", "debug.enable.gamed",    "ro.vendor.extension_library",
    "sys.games.gt.prof",           "sched.colocate.enable",
};

class memory_proof : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.writeCatalog(kCatalog);
    root_.addProcess(5150, {5150, 5151});
    property_set(zangt::kDebugLogProperty, "1");
    property_set(zangt::kPerfLockLibraryProperty, zangt::sim::kRecordingStub);
    property_set(zangt::kGameProfileProperty, "2");
  }
  void TearDown() override {
    activity_trigger_deinit();
    destroyGamedClient();
    for (const char *key : kProperties) property_set(key, "");
    sim::clearLog();
  }

  static void expectEmpty() {
    for (WhiteListId id = 0; id < kWhiteListCount; ++id) EXPECT_TRUE(catalogList(id).empty());
    EXPECT_TRUE(animScalesApps().empty());
  }

  DeviceRoot root_;
};

TEST_F(memory_proof, Catalog_LoadReloadReleaseCycles) {
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    root_.writeCatalog(kCatalog);
    ASSERT_EQ(parseWhiteListedAppsXml(), 0);
    ASSERT_EQ(parseWhiteListedAppsXml(), 0);  // a reload releases what the first load made
    root_.writeCatalog(kRefused[cycle % 4]);
    ASSERT_EQ(parseWhiteListedAppsXml(), -1);  // keeps the lists
    ASSERT_EQ(catalogList(kAnimTriggerApps).size(), 2u);
    printWhiteListedApps();
    printAnimScalesApps();
    freeWhiteListedApps();
    freeWhiteListedApps();
    expectEmpty();
    sim::clearLog();
  }
}

void session(const char *game) {
  int flags = 0;
  float scale = 0;
  activity_trigger_start(game, &flags);
  activity_trigger_process_start("com.game", 5150);
  activity_trigger_animationScalesCheck("com.game/.Main", 1, &scale);
  activity_trigger_networkOptsCheck(0, 0, "com.game");
  activity_trigger_pause(game);
  activity_trigger_resume("com.other/.Other/1");
  activity_trigger_stop(game);
  activity_trigger_start(game, &flags);
  activity_trigger_start(nullptr, nullptr);
  activity_trigger_resume(nullptr);
  activity_trigger_pause("no-slash");
}

TEST_F(memory_proof, Events_WholeSessionsWithProfiles) {
  property_set(zangt::kGamedModeProperty, "0");
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    activity_trigger_init();
    if (cycle % 3 == 0) activity_trigger_init();
    ASSERT_TRUE(perfLockFullyBound());
    session("com.game/.Main/7");
    if (cycle % 5 == 0) close_perf_lock();  // unbound by hand, still released cleanly
    activity_trigger_deinit();
    expectEmpty();
    sim::clearLog();
  }
}

TEST_F(memory_proof, Events_WholeSessionsWithTheGameDaemon) {
  property_set(zangt::kGamedModeProperty, "1");
  GamedListener daemon(root_.at("dev/socket/gamed"));
  ASSERT_TRUE(daemon.listening());
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    activity_trigger_init();
    session("com.game/.Main/7");
    ASSERT_NE(GamedClient::mGamedClient, nullptr);
    ASSERT_EQ(daemon.drain().size(), 4u);
    if (cycle % 4 == 0) {
      // Gamed mode switched off at a later init: that deinit leaves the client, the next
      // one in gamed mode destroys it.
      property_set(zangt::kGamedModeProperty, "0");
      activity_trigger_init();
      activity_trigger_deinit();
      ASSERT_NE(GamedClient::mGamedClient, nullptr);
      property_set(zangt::kGamedModeProperty, "1");
      activity_trigger_init();
    }
    activity_trigger_deinit();
    ASSERT_EQ(GamedClient::mGamedClient, nullptr);
    expectEmpty();
    sim::clearLog();
  }
}

}  // namespace
}  // namespace zangt
