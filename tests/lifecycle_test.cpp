// activity_trigger_init and activity_trigger_deinit: the two settings read from properties,
// the order of the steps, and what a repeated or early call does.
#include "lifecycle/lifecycle.h"
#include "sim/dlopened_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "common/log.h"
#include "common/properties.h"
#include "gamed/gamed_client.h"
#include "perf/perf_lock.h"
#include "sim/device_root.h"
#include "sim/log_capture.h"
#include "sim/perf_journal.h"
#include "testing/catalog_texts.h"
#include "zan_gt.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using zangt::sim::capturedLog;
using zangt::sim::clearLog;
using zangt::sim::DeviceRoot;
using zangt::sim::loggedTexts;
using zangt::sim::PerfJournal;
using zangt::testing::kDeinitLines;

namespace {

// clearProperties walks these three keys before and after each test. A key that a test sets but
// that walk leaves out would keep its value for the tests that follow in the same run.
constexpr const char kLogProperty[] = "persist.debug.gtlogs_enable";
constexpr const char kGamedProperty[] = "debug.enable.gamed";
constexpr const char kLibraryProperty[] = "ro.vendor.extension_library";

constexpr const char kInitialized[] = "Game trigger library initialized successfully";

const char kCatalog[] = R"(<AppCatalog>
  <GameTriggerApps><AppAttributes PackageName="P1" ActivityName="A1" VersionCode="V1"/></GameTriggerApps>
  <AnimTriggerApps><AppAttributes PackageName="P4" ActivityName="A4"/></AnimTriggerApps>
</AppCatalog>)";

// A null value unsets the key. A failed ASSERT leaves only this helper, not the test that called
// it, so the test runs on with the failure recorded.
void setProperty(const char *key, const char *value) {
  // The host store treats an empty value as unset.
  ASSERT_EQ(property_set(key, value ? value : ""), 0) << key << "=" << (value ? value : "");
}

std::string gamedLine(int mode) { return "Enable the gameD flag = " + std::to_string(mode); }

// The id lists and the animation scale records are read through separate calls, so both are
// checked; an empty result from one says nothing about the other.
bool catalogEmpty() {
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    if (!zangt::catalogList(id).empty()) return false;
  }
  return zangt::animScalesApps().empty();
}

class lifecycle : public ::testing::Test {
 protected:
  // Clears the log last, so that nothing written while the settings are reset counts against the
  // test. The gamed mode, the library and the client are not touched here: they depend on the
  // previous test's TearDown.
  void SetUp() override {
    clearProperties();
    zangt::setDebugLogEnabled(false);
    clearLog();
  }

  // An init with every property unset and no catalog resets both settings; the deinit after it
  // releases whatever a test bound or loaded.
  void TearDown() override {
    // Properties and catalog go before the init because it reads both; the other way round it
    // would take up the finished test's values once more.
    clearProperties();
    root.removeCatalog();
    activity_trigger_init();
    activity_trigger_deinit();
    // The init above put the gamed mode back to 0, and in that mode deinit leaves the client
    // alone, so a client that a test took must be destroyed by hand.
    zangt::destroyGamedClient();
    clearLog();
  }

  void clearProperties() {
    for (const char *key : {kLogProperty, kGamedProperty, kLibraryProperty}) {
      setProperty(key, nullptr);
    }
  }

  // The stub is found by the loader's search path, which ctest points at the stub folder.
  void bindStub() { setProperty(kLibraryProperty, zangt::sim::kRecordingStub); }

  DeviceRoot root;
  // Must stay below root: members are built in the order they are declared, and this initializer
  // already calls root.at.
  PerfJournal journal{root.at("perf-journal")};
};

struct LogSwitchRow {
  const char *value;  // null: unset
  bool on;
};

// Of these values only "1" and "true" in any mix of case switch the log on. Nothing is trimmed, so
// "1 " and " 1" are off. The rows share one fixture with no deinit between them, so the "1 " row,
// which follows "True", also shows that an init turns the switch back off.
TEST_F(lifecycle, Init_DebugLogProperty) {
  const LogSwitchRow rows[] = {
      {.value = nullptr, .on = false}, {.value = "1", .on = true},
      {.value = "true", .on = true},   {.value = "TRUE", .on = true},
      {.value = "tRuE", .on = true},   {.value = "True", .on = true},
      {.value = "1 ", .on = false},    {.value = " 1", .on = false},
      {.value = "01", .on = false},    {.value = "2", .on = false},
      {.value = "0", .on = false},     {.value = "yes", .on = false},
      {.value = "on", .on = false},    {.value = "truex", .on = false},
      {.value = "true ", .on = false}, {.value = "tru", .on = false},
      {.value = "false", .on = false},
  };
  for (const LogSwitchRow &row : rows) {
    SCOPED_TRACE(row.value ? std::string("'") + row.value + "'" : "unset");
    setProperty(kLogProperty, row.value);
    clearLog();
    activity_trigger_init();
    EXPECT_EQ(zangt::debugLogEnabled(), row.on);
    if (row.on) {
      EXPECT_THAT(loggedTexts(), ::testing::Contains(kInitialized));
    } else {
      EXPECT_THAT(capturedLog(), IsEmpty());
    }
  }
}

struct GamedRow {
  const char *value;  // null: unset
  int mode;
};

// The value reads the way atoi reads it: leading white space is skipped, a sign is taken, and
// reading stops at the first character that is no digit. So "2x" gives 2, "\t4" gives 4, and "abc"
// or a lone "-" gives 0. Negative modes are kept, not clamped.
TEST_F(lifecycle, Init_GamedModeProperty) {
  const GamedRow rows[] = {
      {.value = nullptr, .mode = 0}, {.value = "0", .mode = 0},    {.value = "1", .mode = 1},
      {.value = "7", .mode = 7},     {.value = "-1", .mode = -1},  {.value = " 3", .mode = 3},
      {.value = "\t4", .mode = 4},   {.value = "+5", .mode = 5},   {.value = "2x", .mode = 2},
      {.value = "abc", .mode = 0},   {.value = "true", .mode = 0}, {.value = "-", .mode = 0},
  };
  setProperty(kLogProperty, "1");
  for (const GamedRow &row : rows) {
    SCOPED_TRACE(row.value ? std::string("'") + row.value + "'" : "unset");
    setProperty(kGamedProperty, row.value);
    clearLog();
    activity_trigger_init();
    EXPECT_EQ(zangt::gamedMode(), row.mode);
    ASSERT_FALSE(capturedLog().empty());
    EXPECT_EQ(capturedLog().back().text, gamedLine(row.mode));
    EXPECT_EQ(capturedLog().back().priority, 3);
  }
}

TEST_F(lifecycle, Init_WithoutCatalogStillLogsBothLines) {
  setProperty(kLogProperty, "1");
  activity_trigger_init();
  std::vector<std::string> texts = loggedTexts();
  // end() - 2 is valid only with two lines or more. What comes before those two is left open,
  // apart from the two texts ruled out below.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_THAT(std::vector<std::string>(texts.end() - 2, texts.end()),
              ElementsAre(kInitialized, gamedLine(0)));
  for (const std::string &text : texts) {
    EXPECT_EQ(text.find("Parsing the whitelist"), std::string::npos);
    EXPECT_NE(text, "Document not parsed successfully");
  }
  EXPECT_TRUE(catalogEmpty());
}

// The switch is read before the load, so the loader already logs by it; the init lines follow.
TEST_F(lifecycle, Init_LoadsTheCatalogUnderTheNewSwitch) {
  root.writeCatalog(kCatalog);
  setProperty(kLogProperty, "1");
  activity_trigger_init();
  std::vector<std::string> texts = loggedTexts();
  // One loader line at the front plus the two init lines at the end; the lines between are not
  // checked.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), "Parsing the whitelist of GameTriggerApps");
  EXPECT_THAT(std::vector<std::string>(texts.end() - 2, texts.end()),
              ElementsAre(kInitialized, gamedLine(0)));
  EXPECT_TRUE(isWhiteListed("P1/A1/V1", kGameTriggerApps));
}

TEST_F(lifecycle, SwitchOff_InitAndDeinitWriteNothing) {
  root.writeCatalog(kCatalog);
  zangt::setDebugLogEnabled(true);  // init resets it before reading the property
  bindStub();
  activity_trigger_init();
  EXPECT_FALSE(zangt::debugLogEnabled());
  // These two checks show that the init did its work, so the empty log at the end means silence
  // and not a skipped step. The log is not cleared in between, so it covers both calls.
  EXPECT_EQ(zangt::catalogList(kGameTriggerApps).size(), 1u);
  EXPECT_TRUE(zangt::perfLockFullyBound()) << "run through ctest: it sets LD_LIBRARY_PATH";
  activity_trigger_deinit();
  EXPECT_TRUE(catalogEmpty());
  EXPECT_THAT(capturedLog(), IsEmpty());
}

TEST_F(lifecycle, Deinit_LogsProfileRemovedFirst) {
  root.writeCatalog(kCatalog);
  setProperty(kLogProperty, "1");
  activity_trigger_init();
  // Drops the init's lines so that the exact comparison sees the deinit alone.
  clearLog();
  activity_trigger_deinit();
  EXPECT_THAT(loggedTexts(), ElementsAreArray(kDeinitLines));
  for (const auto &line : capturedLog()) {
    EXPECT_EQ(line.priority, 3);
    EXPECT_EQ(line.tag, zangt::kLogTag);
  }
  EXPECT_TRUE(catalogEmpty());
}

// The removal call is made whenever perf_lock_use_profile is bound, profile in use or not;
// a second deinit finds nothing to remove, unbind or free, and only logs.
TEST_F(lifecycle, Deinit_TwiceReleasesOnce) {
  root.writeCatalog(kCatalog);
  setProperty(kLogProperty, "1");
  bindStub();
  activity_trigger_init();
  ASSERT_TRUE(zangt::perfLockFullyBound()) << "run through ctest: it sets LD_LIBRARY_PATH";
  ASSERT_EQ(zangt::perfLockBinding().profileInUse, 0);

  clearLog();
  activity_trigger_deinit();
  EXPECT_THAT(loggedTexts(), ElementsAreArray(kDeinitLines));
  // The journal runs from the init on, so it opens with the load. The removal call must come
  // before the unload, since its function lives in the library that is unloaded.
  EXPECT_THAT(texts(journal.take()),
              ElementsAre("load", "perf_lock_use_profile(0, -1) = 1001", "unload"));
  EXPECT_EQ(zangt::perfLockBinding().library, nullptr);
  EXPECT_TRUE(catalogEmpty());

  clearLog();
  activity_trigger_deinit();
  EXPECT_THAT(loggedTexts(), ElementsAreArray(kDeinitLines));
  // The first take() emptied the journal, so an entry here could only come from the second deinit.
  EXPECT_THAT(texts(journal.take()), IsEmpty());
  EXPECT_TRUE(catalogEmpty());
}

TEST_F(lifecycle, Deinit_BeforeInitChangesNothing) {
  // The fixture's state is that of a freshly loaded library: both settings 0, nothing held.
  activity_trigger_deinit();
  EXPECT_THAT(capturedLog(), IsEmpty());
  EXPECT_TRUE(catalogEmpty());
  EXPECT_EQ(zangt::perfLockBinding().library, nullptr);
  EXPECT_EQ(GamedClient::mGamedClient, nullptr);
  EXPECT_FALSE(zangt::debugLogEnabled());
  EXPECT_EQ(zangt::gamedMode(), 0);
}

TEST_F(lifecycle, Init_TwiceFollowsThePropertiesOfTheSecondCall) {
  root.writeCatalog(kCatalog);
  setProperty(kLogProperty, "1");
  setProperty(kGamedProperty, "3");
  bindStub();
  activity_trigger_init();
  ASSERT_TRUE(zangt::perfLockFullyBound()) << "run through ctest: it sets LD_LIBRARY_PATH";
  const void *library = zangt::perfLockBinding().library;
  ASSERT_TRUE(zangt::debugLogEnabled());
  ASSERT_EQ(zangt::gamedMode(), 3);

  // Shares no list with the first catalog: GameTriggerApps must come out empty, which a load that
  // added to the old lists would not give.
  root.writeCatalog(
      "<AppCatalog><NetTriggerApps><AppAttributes PackageName=\"N1\"/>"
      "</NetTriggerApps></AppCatalog>");
  setProperty(kLogProperty, nullptr);
  setProperty(kGamedProperty, "0");
  clearLog();
  activity_trigger_init();
  EXPECT_FALSE(zangt::debugLogEnabled());
  EXPECT_EQ(zangt::gamedMode(), 0);
  // The first init left the switch on. If the second loaded the catalog before it read the
  // property, the loader's lines would show up here.
  EXPECT_THAT(capturedLog(), IsEmpty());
  EXPECT_TRUE(zangt::catalogList(kGameTriggerApps).empty());
  EXPECT_TRUE(zangt::animScalesApps().empty());
  EXPECT_EQ(zangt::catalogList(kNetTriggerApps).size(), 1u);
  // A bound library is not bound again.
  EXPECT_EQ(zangt::perfLockBinding().library, library);
  EXPECT_THAT(texts(journal.take()), ElementsAre("load"));
}

// Deinit destroys the singleton only while gamed mode is on, negative values included.
TEST_F(lifecycle, Deinit_DestroysSingletonOnlyInGamedMode) {
  struct Case {
    const char *modeAtDeinit;
    bool destroyed;
  };
  for (const Case &c : {Case{"1", true}, Case{"-1", true}, Case{"0", false}}) {
    SCOPED_TRACE(c.modeAtDeinit);
    setProperty(kGamedProperty, "1");
    activity_trigger_init();
    GamedClient *client = zangt::takeGamedClient();
    ASSERT_NE(client, nullptr);

    // A later init sets the mode that the deinit sees.
    setProperty(kGamedProperty, c.modeAtDeinit);
    activity_trigger_init();
    activity_trigger_deinit();
    // In the "0" row the very same object must survive, not just any client. The next line then
    // destroys it, so that a further row would start without one.
    EXPECT_EQ(GamedClient::mGamedClient, c.destroyed ? nullptr : client);
    zangt::destroyGamedClient();
  }
}

}  // namespace
