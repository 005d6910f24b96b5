// isWhiteListed: how a flattened string is split, what each list asks of it, and the match rule.
// Every row runs twice: with the debug-log switch off (same answer, no line) and on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "common/log.h"
#include "sim/log_capture.h"
#include "testing/catalog_fixture.h"
#include "zan_gt.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zangt::sim::capturedLog;
using zangt::sim::clearLog;
using zangt::sim::loggedTexts;
using zangt::testing::CatalogFixture;

namespace {

// Which of the two messages appears depends on the list: 2 and 4 need only a package, so they
// report just that; the other lists, and ids that name no list, report any part that they need and
// miss. The split line comes first in either case.
constexpr const char kMissingAny[] = "One of the incoming attributes is NULL. Not whitelisted";
constexpr const char kMissingPackage[] = "packagename is NULL. Not whitelisted";
constexpr const char kNoTokens[] =
    "flattenedString: PackageName NULL ActivityName NULL VersionCode NULL";

// P2 has neither activity nor version, which in GameTriggerApps matches whatever the caller sends:
// P2/A9/V9 is listed. P1 has all three, so P1/A1/V2 fails on the version alone.
const char kExampleCatalog[] = R"(<AppCatalog>
  <GameTriggerApps>
    <AppAttributes PackageName="P1" ActivityName="A1" VersionCode="V1"/>
    <AppAttributes PackageName="P2"/>
  </GameTriggerApps>
  <GameColocateApps><AppAttributes PackageName="P3"/></GameColocateApps>
  <AnimTriggerApps><AppAttributes PackageName="P4" ActivityName="A4"/></AnimTriggerApps>
</AppCatalog>)";

// The example's lists and more: a null activity in AnimTriggerApps, empty texts in the file,
// lower-case names, a NetTriggerApps record, and ResolutionOverrideApps left empty.
const char kEdgeCatalog[] = R"(<AppCatalog>
  <GameTriggerApps>
    <AppAttributes PackageName="P1" ActivityName="A1" VersionCode="V1"/>
    <AppAttributes PackageName="P2"/>
    <AppAttributes PackageName="E1" ActivityName="" VersionCode="V1"/>
    <AppAttributes PackageName="E2" ActivityName="A1" VersionCode=""/>
    <AppAttributes PackageName="" />
    <AppAttributes PackageName="lower" ActivityName="act" VersionCode="v1"/>
  </GameTriggerApps>
  <GameColocateApps>
    <AppAttributes PackageName="P3" ActivityName="A3" VersionCode="V3"/>
    <AppAttributes PackageName="A1"/>
  </GameColocateApps>
  <AnimTriggerApps>
    <AppAttributes PackageName="P4" ActivityName="A4"/>
    <AppAttributes PackageName="P7"/>
  </AnimTriggerApps>
  <NetTriggerApps><AppAttributes PackageName="P6" ActivityName="A6"/></NetTriggerApps>
</AppCatalog>)";

// One call with all that is expected of it: the return value and, with the switch on, exactly two
// log lines, how the string was split and what was decided.
struct Row {
  const char *name;
  const char *catalog;
  const char *flattened;  // may be null
  WhiteListId list;
  bool listed;
  std::string split;    // the first line
  std::string verdict;  // the last line
};

// googletest finds this by argument-dependent lookup. Without it a failing row would be printed as
// the raw bytes of the struct.
void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

// A token that is missing is passed as the text "NULL". A null pointer must not be passed, since
// adding it to a std::string is undefined.
std::string split(const char *package, const char *activity, const char *version) {
  return std::string("flattenedString: PackageName ") + package + " ActivityName " + activity +
         " VersionCode " + version;
}

std::string whitelisted(const char *activity, const char *list) {
  return std::string("Activity ") + activity + " whitelisted for " + list;
}

std::string notWhitelisted(const char *activity, const char *list) {
  return std::string("Activity ") + activity + " not whitelisted for " + list;
}

class lookup : public CatalogFixture, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    // A failed ASSERT inside load would only leave load. The macro carries it up here, and
    // googletest then skips the test body, so no row is judged against lists that were not loaded.
    ASSERT_NO_FATAL_FAILURE(load(GetParam().catalog));
  }
};

TEST_P(lookup, IsWhiteListed_Rows) {
  const Row &row = GetParam();
  // A copy taken before the calls, to show at the end that the caller's text was not written to;
  // splitting has to work on the library's own copy. A null row gets an empty string here, as
  // std::string cannot be built from null.
  std::string before = row.flattened ? row.flattened : "";

  EXPECT_EQ(isWhiteListed(row.flattened, row.list), row.listed) << "switch off";
  EXPECT_THAT(capturedLog(), IsEmpty());

  zangt::setDebugLogEnabled(true);
  EXPECT_EQ(isWhiteListed(row.flattened, row.list), row.listed) << "switch on";
  // The first call logged nothing, so these are the second call's lines alone. ElementsAre also
  // fixes their number and order.
  EXPECT_THAT(loggedTexts(), ElementsAre(row.split, row.verdict));
  for (const auto &line : capturedLog()) {
    EXPECT_EQ(line.priority, 3);
    EXPECT_EQ(line.tag, zangt::kLogTag);
  }
  if (row.flattened) {
    EXPECT_EQ(row.flattened, before);
  }
}

// Names must be unique within a suite and made of letters, digits and underscores, or googletest
// rejects the instantiation.
std::string rowName(const ::testing::TestParamInfo<Row> &info) { return info.param.name; }

// The list is given as a bare number: 1 GameTriggerApps, 2 GameColocateApps, 3 AnimTriggerApps,
// and 5 no list at all. List 1 needs all three parts, so P1/A1 fails as incomplete. List 2 matches
// a package on its own: P3 is listed, P3/A3 is not. List 3 needs package and activity and turns
// away a version: P4/A4 is listed, P4/A4/V4 is not. A missing part is reported ahead of a bad id,
// so for list 5 P1/A1 counts as incomplete and P1/A1/V1 as unsupported.
INSTANTIATE_TEST_SUITE_P(
    Example, lookup,
    ::testing::Values(Row{"ListedGame", kExampleCatalog, "P1/A1/V1", 1, true,
                          split("P1", "A1", "V1"), whitelisted("A1", "GameTriggerApps")},
                      Row{"OtherVersion", kExampleCatalog, "P1/A1/V2", 1, false,
                          split("P1", "A1", "V2"), notWhitelisted("A1", "GameTriggerApps")},
                      Row{"WildcardRecord", kExampleCatalog, "P2/A9/V9", 1, true,
                          split("P2", "A9", "V9"), whitelisted("A9", "GameTriggerApps")},
                      Row{"GameWithoutVersion", kExampleCatalog, "P1/A1", 1, false,
                          split("P1", "A1", "NULL"), kMissingAny},
                      Row{"ColocatePackage", kExampleCatalog, "P3", 2, true,
                          split("P3", "NULL", "NULL"), whitelisted("NULL", "GameColocateApps")},
                      Row{"ColocateWithActivity", kExampleCatalog, "P3/A3", 2, false,
                          split("P3", "A3", "NULL"), notWhitelisted("A3", "GameColocateApps")},
                      Row{"AnimActivity", kExampleCatalog, "P4/A4", 3, true,
                          split("P4", "A4", "NULL"), whitelisted("A4", "AnimTriggerApps")},
                      Row{"AnimWithVersion", kExampleCatalog, "P4/A4/V4", 3, false,
                          split("P4", "A4", "V4"), notWhitelisted("A4", "AnimTriggerApps")},
                      Row{"AnimPackageOnly", kExampleCatalog, "P4", 3, false,
                          split("P4", "NULL", "NULL"), kMissingAny},
                      Row{"UnsupportedList", kExampleCatalog, "P1/A1/V1", 5, false,
                          split("P1", "A1", "V1"), "Unsupported whitelist 5"},
                      Row{"UnsupportedListMissingToken", kExampleCatalog, "P1/A1", 5, false,
                          split("P1", "A1", "NULL"), kMissingAny}),
    rowName);

// A run of slashes counts as one separator and leading ones are dropped, so "/A1" makes A1 the
// package. Lists 2 and 4 look at a record's package and not its activity: P6 is listed although
// its record says A6, while P6/A6 is not. In list 3 a record without activity takes any activity,
// but a version still rules the match out: P7/Anything is listed, P7/Anything/V1 is not. In list 1
// a missing attribute is a wildcard but an empty one is not, so E1 does not match E1/A1/V1.
INSTANTIATE_TEST_SUITE_P(
    Edge, lookup,
    ::testing::Values(
        // No tokens: empty, only slashes, and a null string, which reads as empty.
        Row{"EmptyColocate", kEdgeCatalog, "", 2, false, kNoTokens, kMissingPackage},
        Row{"EmptyNet", kEdgeCatalog, "", 4, false, kNoTokens, kMissingPackage},
        Row{"EmptyResolution", kEdgeCatalog, "", 0, false, kNoTokens, kMissingAny},
        Row{"EmptyAnim", kEdgeCatalog, "", 3, false, kNoTokens, kMissingAny},
        Row{"EmptyUnsupported", kEdgeCatalog, "", 9, false, kNoTokens, kMissingAny},
        Row{"SlashesColocate", kEdgeCatalog, "////", 2, false, kNoTokens, kMissingPackage},
        Row{"SlashesGame", kEdgeCatalog, "/", 1, false, kNoTokens, kMissingAny},
        Row{"NullColocate", kEdgeCatalog, nullptr, 2, false, kNoTokens, kMissingPackage},
        Row{"NullNet", kEdgeCatalog, nullptr, 4, false, kNoTokens, kMissingPackage},
        Row{"NullGame", kEdgeCatalog, nullptr, 1, false, kNoTokens, kMissingAny},
        Row{"NullAnim", kEdgeCatalog, nullptr, 3, false, kNoTokens, kMissingAny},
        Row{"NullUnsupported", kEdgeCatalog, nullptr, -1, false, kNoTokens, kMissingAny},
        // Splitting.
        Row{"ExtraSlashes", kEdgeCatalog, "//P1///A1/V1/", 1, true, split("P1", "A1", "V1"),
            whitelisted("A1", "GameTriggerApps")},
        Row{"LeadingSlash", kEdgeCatalog, "/A1", 2, true, split("A1", "NULL", "NULL"),
            whitelisted("NULL", "GameColocateApps")},
        Row{"FourthToken", kEdgeCatalog, "P1/A1/V1/X/Y", 1, true, split("P1", "A1", "V1"),
            whitelisted("A1", "GameTriggerApps")},
        // Unsupported list ids.
        Row{"List7", kEdgeCatalog, "P1/A1/V1", 7, false, split("P1", "A1", "V1"),
            "Unsupported whitelist 7"},
        Row{"ListMinus1", kEdgeCatalog, "P1/A1/V1", -1, false, split("P1", "A1", "V1"),
            "Unsupported whitelist -1"},
        Row{"ListMinus1PackageOnly", kEdgeCatalog, "P1", -1, false, split("P1", "NULL", "NULL"),
            kMissingAny},
        Row{"ListIntMin", kEdgeCatalog, "P1/A1/V1", INT_MIN, false, split("P1", "A1", "V1"),
            "Unsupported whitelist -2147483648"},
        Row{"ListIntMax", kEdgeCatalog, "P1/A1/V1", INT_MAX, false, split("P1", "A1", "V1"),
            "Unsupported whitelist 2147483647"},
        // The reach of each list.
        Row{"ColocateListedPackageWithActivity", kEdgeCatalog, "A1/A3", 2, false,
            split("A1", "A3", "NULL"), notWhitelisted("A3", "GameColocateApps")},
        Row{"ColocatePackageWithVersion", kEdgeCatalog, "P3/A3/V3", 2, false,
            split("P3", "A3", "V3"), notWhitelisted("A3", "GameColocateApps")},
        Row{"NetPackage", kEdgeCatalog, "P6", 4, true, split("P6", "NULL", "NULL"),
            whitelisted("NULL", "NetTriggerApps")},
        Row{"NetWithActivity", kEdgeCatalog, "P6/A6", 4, false, split("P6", "A6", "NULL"),
            notWhitelisted("A6", "NetTriggerApps")},
        Row{"NetUnlistedPackage", kEdgeCatalog, "P3", 4, false, split("P3", "NULL", "NULL"),
            notWhitelisted("NULL", "NetTriggerApps")},
        Row{"AnimNullActivityListsAnyActivity", kEdgeCatalog, "P7/Anything", 3, true,
            split("P7", "Anything", "NULL"), whitelisted("Anything", "AnimTriggerApps")},
        Row{"AnimNullActivityWithVersion", kEdgeCatalog, "P7/Anything/V1", 3, false,
            split("P7", "Anything", "V1"), notWhitelisted("Anything", "AnimTriggerApps")},
        Row{"AnimOtherActivity", kEdgeCatalog, "P4/A5", 3, false, split("P4", "A5", "NULL"),
            notWhitelisted("A5", "AnimTriggerApps")},
        Row{"EmptyListNeverMatches", kEdgeCatalog, "P1/A1/V1", 0, false, split("P1", "A1", "V1"),
            notWhitelisted("A1", "ResolutionOverrideApps")},
        // Empty texts from the file are ordinary texts that no token equals.
        Row{"EmptyActivityInFile", kEdgeCatalog, "E1/A1/V1", 1, false, split("E1", "A1", "V1"),
            notWhitelisted("A1", "GameTriggerApps")},
        Row{"EmptyPackageInFile", kEdgeCatalog, "Q/A/V", 1, false, split("Q", "A", "V"),
            notWhitelisted("A", "GameTriggerApps")},
        Row{"EmptyVersionInFile", kEdgeCatalog, "E2/A1/V1", 1, false, split("E2", "A1", "V1"),
            notWhitelisted("A1", "GameTriggerApps")},
        // Exact case in every token.
        Row{"ExactCase", kEdgeCatalog, "lower/act/v1", 1, true, split("lower", "act", "v1"),
            whitelisted("act", "GameTriggerApps")},
        Row{"PackageCase", kEdgeCatalog, "Lower/act/v1", 1, false, split("Lower", "act", "v1"),
            notWhitelisted("act", "GameTriggerApps")},
        Row{"ActivityCase", kEdgeCatalog, "lower/Act/v1", 1, false, split("lower", "Act", "v1"),
            notWhitelisted("Act", "GameTriggerApps")},
        Row{"VersionCase", kEdgeCatalog, "lower/act/V1", 1, false, split("lower", "act", "V1"),
            notWhitelisted("act", "GameTriggerApps")}),
    rowName);

// Strings at and past the 1023 bytes that are copied. GameTriggerApps holds P1/A1/<x> where
// "P1/A1/<x>" is exactly 1023 bytes, and P2/A2/<y> with a version code too long to be copied.
class lookup_long : public CatalogFixture {
 protected:
  // Both strings are members and exist before SetUp runs, so the document can be built from them.
  // The switch goes on only after the load; the first test needs it, because it reads the cut
  // version from the log.
  void SetUp() override {
    CatalogFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        load("<AppCatalog><GameTriggerApps>"
             "<AppAttributes PackageName=\"P1\" ActivityName=\"A1\" VersionCode=\"" +
             fits +
             "\"/>"
             "<AppAttributes PackageName=\"P2\" ActivityName=\"A2\" VersionCode=\"" +
             tooLong +
             "\"/>"
             "</GameTriggerApps></AppCatalog>"));
    zangt::setDebugLogEnabled(true);
  }

  const std::string fits = std::string(1017, 'v');     // "P1/A1/" + 1017 = 1023 bytes
  const std::string tooLong = std::string(1094, 'w');  // "P2/A2/" + 1094 = 1100 bytes
};

// The limit works on the whole string, not on a token. "P1/A1/" takes 6 bytes, which leaves 1017
// for the version. Bytes past 1023 are dropped without an error, so fits plus "X" still matches.
// fits.substr(1) + "X" is again 1017 bytes with the "X" inside the limit, so it differs from the
// record. For P2 the version arrives as 1017 bytes and cannot equal the record's 1094.
TEST_F(lookup_long, IsWhiteListed_CutsAt1023Bytes) {
  struct Case {
    std::string flattened;
    bool listed;
  };
  const Case cases[] = {
      {"P1/A1/" + fits, true},                         // 1023 bytes, copied whole
      {"P1/A1/" + fits + "X", true},                   // 1024: the last byte is cut
      {"P1/A1/" + fits + std::string(77, 'X'), true},  // 1100: all past byte 1023 is ignored
      {"P1/A1/" + fits.substr(1) + "X", false},        // the byte before the cut still counts
      {"P2/A2/" + tooLong, false},                     // the record holds what is never copied
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flattened.size());
    clearLog();
    EXPECT_EQ(isWhiteListed(c.flattened.c_str(), kGameTriggerApps), c.listed);
    ASSERT_EQ(capturedLog().size(), 2u);
    // What survives the cut: 1017 bytes from offset 6, after "P1/A1/". Each case has at least 1023
    // bytes, so the result has that full length every time. The package and activity are taken out
    // the same way, at offsets 0 and 3.
    std::string version = c.flattened.substr(6, 1023 - 6);
    EXPECT_EQ(capturedLog()[0].text, split(c.flattened.substr(0, 2).c_str(),
                                           c.flattened.substr(3, 2).c_str(), version.c_str()));
  }
}

// The copy stops at byte 1023 of the system process's text even when no terminator comes before.
TEST_F(lookup_long, IsWhiteListed_NeverReadsPastByte1023) {
  std::string text = "P1/A1/" + fits;
  // The block is exactly 1023 bytes with no room for a terminator, so a copy that looked for one,
  // such as strcpy, would read past its end. A memory checker reports such a read; without one,
  // only the match below is tested.
  char *unterminated = static_cast<char *>(malloc(text.size()));
  memcpy(unterminated, text.data(), text.size());
  EXPECT_TRUE(isWhiteListed(unterminated, kGameTriggerApps));
  free(unterminated);
}

}  // namespace
