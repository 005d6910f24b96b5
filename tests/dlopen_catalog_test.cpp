// The system process's view of the catalog: load the built library with dlopen, find the functions
// by their exported names, and drive init, lookups and deinit through them.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log_tag.h"
#include "common/properties.h"
#include "sim/device_root.h"
#include "sim/dlopened_library.h"
#include "sim/log_capture.h"
#include "testing/catalog_texts.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StrEq;
using zangt::sim::capturedLog;
using zangt::sim::clearLog;
using zangt::sim::DeviceRoot;
using zangt::sim::DlopenedLibrary;
using zangt::sim::loggedTexts;
using zangt::testing::kDeinitLines;

// From the host property library, which the program and the loaded library share.
extern "C" int property_set(const char *key, const char *value);

namespace {

// Runs one session in order: load, init, lookups, list names, deinit, close. The log is cleared
// between stages because the exact matches below would also count lines left by an earlier stage.
TEST(dlopen_catalog, Session_InitLookupsDeinit) {
  DeviceRoot root;
  // The same package is listed at two depths: list 1 names package, activity and version, list 2
  // the bare package, so a string can be in one list and not in the other.
  root.writeCatalog(R"(<AppCatalog>
    <GameTriggerApps>
      <AppAttributes PackageName="com.game" ActivityName="Main" VersionCode="12"/>
    </GameTriggerApps>
    <GameColocateApps><AppAttributes PackageName="com.game"/></GameColocateApps>
  </AppCatalog>)");
  ASSERT_EQ(property_set(zangt::kDebugLogProperty, "1"), 0);
  clearLog();

  DlopenedLibrary library;
  std::string error;
  ASSERT_TRUE(library.load(ZAN_GT_LIBRARY_PATH, error)) << error;
  // Loading runs no code that logs.
  EXPECT_THAT(capturedLog(), IsEmpty());

  library.init();
  std::vector<std::string> texts = loggedTexts();
  EXPECT_THAT(texts, Contains("Identified pname com.game aname Main vcode 12 in GameTriggerApps "
                              "whitelist"));
  // With fewer than two lines, size() - 2 would wrap around as an unsigned value and index far
  // past the end, so the test stops here first.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "Game trigger library initialized successfully");
  EXPECT_EQ(texts.back(), "Enable the gameD flag = 0");
  for (const auto &line : capturedLog()) EXPECT_EQ(line.tag, zangt::kLogTag);

  clearLog();
  EXPECT_TRUE(library.isWhiteListed("com.game/Main/12", 1));
  EXPECT_THAT(loggedTexts(),
              ElementsAre("flattenedString: PackageName com.game ActivityName Main VersionCode 12",
                          "Activity Main whitelisted for GameTriggerApps"));
  EXPECT_FALSE(library.isWhiteListed("com.game/Main/13", 1));
  // An entry without an activity answers for the bare package but not for com.game/Main: the
  // lookup does not fall back to the shorter name.
  EXPECT_TRUE(library.isWhiteListed("com.game", 2));
  EXPECT_FALSE(library.isWhiteListed("com.game/Main", 2));
  EXPECT_FALSE(library.isWhiteListed(nullptr, 2));

  clearLog();
  EXPECT_THAT(library.getWhiteListName(1), StrEq("GameTriggerApps"));
  EXPECT_THAT(library.getWhiteListName(5), StrEq("Null"));
  // One line in total: asking for list 1 logs nothing, and the unknown 5 yields the text "Null",
  // not a null pointer.
  EXPECT_THAT(loggedTexts(), ElementsAre("Unsupported whitelist 5 in char *getWhiteListName(int)"));

  clearLog();
  library.deinit();
  EXPECT_THAT(loggedTexts(), ElementsAreArray(kDeinitLines));
  // After deinit the catalog is empty.
  EXPECT_FALSE(library.isWhiteListed("com.game/Main/12", 1));
  EXPECT_FALSE(library.isWhiteListed("com.game", 2));

  EXPECT_EQ(dlclose(library.handle), 0);
  library.handle = nullptr;
  // The property store outlives this test, so the switch is emptied again for tests that run later
  // in the same process.
  ASSERT_EQ(property_set(zangt::kDebugLogProperty, ""), 0);
}

}  // namespace
