// The catalog dumps and the list names they and the lookups print.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "common/log.h"
#include "sim/log_capture.h"
#include "testing/catalog_fixture.h"
#include "zan_gt.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using zangt::sim::capturedLog;
using zangt::sim::clearLog;
using zangt::sim::loggedTexts;
using zangt::testing::CatalogFixture;

namespace {

using Lines = std::vector<std::string>;

// Turns debug logging on for every test, as the dumps and the unknown-id message print nothing
// without it. A test that needs silence switches it off itself.
class diagnostics : public CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    zangt::setDebugLogEnabled(true);
  }
};

// Runs each id with the switch off and on: the name must be the same both times, and only the log
// line may depend on the switch.
TEST_F(diagnostics, GetWhiteListName_Ids) {
  struct Case {
    WhiteListId id;
    const char *name;
    const char *line;  // null: nothing logged
  };
  // Ids 0 to 4 are the lists; anything outside, down to INT_MIN and up to INT_MAX, answers "Null"
  // and never a null pointer, so callers can print the result unchecked.
  const Case cases[] = {
      {0, "ResolutionOverrideApps", nullptr},
      {1, "GameTriggerApps", nullptr},
      {2, "GameColocateApps", nullptr},
      {3, "AnimTriggerApps", nullptr},
      {4, "NetTriggerApps", nullptr},
      {5, "Null", "Unsupported whitelist 5 in char *getWhiteListName(int)"},
      {-1, "Null", "Unsupported whitelist -1 in char *getWhiteListName(int)"},
      {INT_MIN, "Null", "Unsupported whitelist -2147483648 in char *getWhiteListName(int)"},
      {INT_MAX, "Null", "Unsupported whitelist 2147483647 in char *getWhiteListName(int)"},
  };
  for (const Case &c : cases) {
    for (bool logging : {false, true}) {
      SCOPED_TRACE(std::to_string(c.id) + (logging ? " switch on" : " switch off"));
      zangt::setDebugLogEnabled(logging);
      clearLog();
      EXPECT_THAT(getWhiteListName(c.id), StrEq(c.name));
      if (logging && c.line) {
        // Has to stop the test on failure, since the lines below index the first captured line.
        ASSERT_EQ(capturedLog().size(), 1u);
        EXPECT_EQ(capturedLog()[0].priority, 3);
        EXPECT_EQ(capturedLog()[0].tag, zangt::kLogTag);
        EXPECT_EQ(capturedLog()[0].text, c.line);
      } else {
        EXPECT_THAT(capturedLog(), IsEmpty());
      }
    }
  }
}

// The answer is static text: it outlives the catalog and is the same storage every time.
TEST_F(diagnostics, GetWhiteListName_StaticText) {
  load(
      "<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"P1\"/></GameTriggerApps>"
      "</AppCatalog>");
  // Both pointers are taken while the catalog is loaded and read after it is freed, which would
  // fail if the names lived in the catalog.
  const char *name = getWhiteListName(kGameTriggerApps);
  const char *unknown = getWhiteListName(7);
  zangt::freeWhiteListedApps();
  EXPECT_STREQ(name, "GameTriggerApps");
  EXPECT_STREQ(unknown, "Null");
  // Compares addresses, not text. Ids 7 and -3 must share one "Null".
  EXPECT_EQ(getWhiteListName(kGameTriggerApps), name);
  EXPECT_EQ(getWhiteListName(-3), unknown);
}

// An empty list still prints its heading, so a dump always shows the five names in id order.
TEST_F(diagnostics, Print_EmptyCatalog) {
  printWhiteListedApps();
  EXPECT_THAT(loggedTexts(), ElementsAre("ResolutionOverrideApps", "GameTriggerApps",
                                         "GameColocateApps", "AnimTriggerApps", "NetTriggerApps"));
  clearLog();
  printAnimScalesApps();
  EXPECT_THAT(loggedTexts(), ElementsAre("AnimScalesApps"));
}

TEST_F(diagnostics, Print_Example) {
  load(R"(<AppCatalog>
    <GameTriggerApps>
      <AppAttributes PackageName="P1" ActivityName="A1" VersionCode="V1"/>
      <AppAttributes PackageName="P2" VersionCode="V2"/>
    </GameTriggerApps>
    <AnimTriggerApps>
      <AppAttributes PackageName="P4" ActivityName="A4" VersionCode="V4"
                     WindowAnimationScale="0.5" AnimatorDurationScale="1"/>
    </AnimTriggerApps>
  </AppCatalog>)");
  printWhiteListedApps();
  // The headings follow the list ids, not the XML. P4's version "V4" prints as empty because that
  // list does not keep a version, while P2's missing activity prints as NULL.
  EXPECT_THAT(loggedTexts(),
              ElementsAre("ResolutionOverrideApps", "GameTriggerApps",
                          "PackageName P1 ActivityName A1 VersionCode V1",
                          "PackageName P2 ActivityName NULL VersionCode V2", "GameColocateApps",
                          "AnimTriggerApps", "PackageName P4 ActivityName A4 VersionCode ",
                          "NetTriggerApps"));
  for (const auto &line : capturedLog()) {
    EXPECT_EQ(line.priority, 3);
    EXPECT_EQ(line.tag, zangt::kLogTag);
  }

  // Clears the first dump so that the scales dump is compared alone. The scales print as the
  // catalog wrote them: "0.5" and "1", with NULL for the missing transition scale.
  clearLog();
  printAnimScalesApps();
  EXPECT_THAT(loggedTexts(),
              ElementsAre("AnimScalesApps",
                          "ActivityName A4 WindowAnimationScale 0.5 TransitionAnimationScale "
                          "NULL AnimatorDurationScale 1"));
}

// The placeholder prints as empty text, an absent attribute as NULL.
TEST_F(diagnostics, Print_PlaceholderIsEmptyNullIsNull) {
  // Colocation and net entries hold the placeholder for activity and version, whether given (C1)
  // or absent (N1). Animation entries hold it for the version only, so T1's activity is NULL. R1
  // keeps its own values: the activity written as "" prints empty, the absent version NULL.
  load(R"(<AppCatalog>
    <GameColocateApps><AppAttributes PackageName="C1" ActivityName="A" VersionCode="V"/></GameColocateApps>
    <AnimTriggerApps><AppAttributes PackageName="T1"/></AnimTriggerApps>
    <NetTriggerApps><AppAttributes PackageName="N1"/></NetTriggerApps>
    <ResolutionOverrideApps><AppAttributes PackageName="R1" ActivityName=""/></ResolutionOverrideApps>
  </AppCatalog>)");
  printWhiteListedApps();
  printAnimScalesApps();
  // An empty value leaves two spaces in a row, or one at the end of the line; both are part of the
  // expected text.
  EXPECT_THAT(loggedTexts(),
              ElementsAre("ResolutionOverrideApps", "PackageName R1 ActivityName  VersionCode NULL",
                          "GameTriggerApps", "GameColocateApps",
                          "PackageName C1 ActivityName  VersionCode ", "AnimTriggerApps",
                          "PackageName T1 ActivityName NULL VersionCode ", "NetTriggerApps",
                          "PackageName N1 ActivityName  VersionCode ", "AnimScalesApps",
                          "ActivityName NULL WindowAnimationScale NULL TransitionAnimationScale "
                          "NULL AnimatorDurationScale NULL"));
}

TEST_F(diagnostics, Print_SwitchOffWritesNothingAndChangesNothing) {
  load(R"(<AppCatalog>
    <GameTriggerApps><AppAttributes PackageName="P1"/></GameTriggerApps>
    <AnimTriggerApps><AppAttributes PackageName="P4" ActivityName="A4"/></AnimTriggerApps>
  </AppCatalog>)");
  // Switched off only after the load, so the catalog is full when the dumps run.
  zangt::setDebugLogEnabled(false);
  printWhiteListedApps();
  printAnimScalesApps();
  EXPECT_THAT(capturedLog(), IsEmpty());
  // The entries are still there, so the silence above comes from the switch and not from an empty
  // catalog. P4 has a scale record although it names no scale.
  EXPECT_EQ(zangt::catalogList(kGameTriggerApps).size(), 1u);
  EXPECT_EQ(zangt::catalogList(kAnimTriggerApps).size(), 1u);
  EXPECT_EQ(zangt::animScalesApps().size(), 1u);
}

}  // namespace
