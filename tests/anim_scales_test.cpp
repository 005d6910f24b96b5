// Animation scales: which activities the system process's float is written for, and which record's
// text decides the value. Every row runs with the debug-log switch off (same value, no line) and
// on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "common/log.h"
#include "sim/log_capture.h"
#include "testing/catalog_fixture.h"
#include "zan_gt.h"

using ::testing::IsEmpty;
using zangt::sim::capturedLog;
using zangt::sim::clearLog;
using zangt::sim::loggedTexts;
using zangt::testing::CatalogFixture;

namespace {

// P1 and P2 both name A1; the values are found by activity alone, and the last record with the
// scale wins. P5 has no activity (lists all of P5's, supplies no value); P6 and P7 hold texts
// that are not plain numbers.
const char kCatalog[] = R"(<AppCatalog><AnimTriggerApps>
  <AppAttributes PackageName="P1" ActivityName="A1" WindowAnimationScale="0.5"
                 AnimatorDurationScale="1.5"/>
  <AppAttributes PackageName="P2" ActivityName="A1" WindowAnimationScale="2"/>
  <AppAttributes PackageName="P5" WindowAnimationScale="7"/>
  <AppAttributes PackageName="P6" ActivityName="A6" WindowAnimationScale="abc"
                 TransitionAnimationScale="1.5xyz" AnimatorDurationScale="  3.25"/>
  <AppAttributes PackageName="P7" ActivityName="A7" WindowAnimationScale="-1"
                 TransitionAnimationScale="2.5e1" AnimatorDurationScale=""/>
</AnimTriggerApps></AppCatalog>)";

// What the system process's float held before the call; a row expecting it means "not written".
constexpr float kUntouched = 42.0f;

using Lines = std::vector<std::string>;

// The two lines logged when a two-token string is found in AnimTriggerApps: the string split into
// its parts, then the verdict. The version prints as NULL because the string has no third token.
Lines listed(const char *package, const char *activity) {
  return {std::string("flattenedString: PackageName ") + package + " ActivityName " + activity +
              " VersionCode NULL",
          std::string("Activity ") + activity + " whitelisted for AnimTriggerApps"};
}

// Takes the left side by value, so a row can join its lookup lines and its value lines without
// changing either; order counts, as the log is compared whole.
Lines operator+(Lines a, const Lines &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Type 0: one line for each record that names the activity, in catalog order, overridden ones
// included. For A1 that is P1's 0.5, then P2's 2, whichever package was asked about.
Lines window(const char *activity, const std::vector<const char *> &values) {
  Lines lines;
  for (const char *v : values) {
    lines.push_back(std::string("activityname:") + activity + " mWindowAnimationScale:" + v);
  }
  return lines;
}
// Type 1, in the same form; a record that names the activity but lacks this scale still gets a
// line, with kNull as its value.
Lines transition(const char *activity, const std::vector<const char *> &values) {
  Lines lines;
  for (const char *v : values) {
    lines.push_back(std::string("activityname:") + activity + " mTransitionAnimationScale:" + v);
  }
  return lines;
}
// Type 2; the log's label is mAnimatorScale, while the catalog attribute is AnimatorDurationScale.
Lines animator(const char *activity, const std::vector<const char *> &values) {
  Lines lines;
  for (const char *v : values) {
    lines.push_back(std::string("activityname:") + activity + " mAnimatorScale:" + v);
  }
  return lines;
}

// One call and what it must leave behind. An expected -1 means the pair is listed but no record
// supplies the value, and is written to the float; kUntouched means nothing was written.
struct Row {
  const char *name;
  const char *flattened;  // may be null
  int type;
  bool withResult;  // false: the system process passes a null float reference
  float expected;   // kUntouched when the float must keep its content
  Lines lines;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Row's namespace; without
// it a failing row would print as raw bytes.
void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

class anim_scales_base : public CatalogFixture {
 protected:
  // A fatal assertion inside load() only returns from load(); the wrapper makes SetUp return too,
  // and GoogleTest then skips the test body instead of running it without a catalog.
  void SetUp() override {
    CatalogFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(load(kCatalog));
  }
};

// The parameter is added here and not in the base, so that the plain TEST_F suite further down can
// share the same SetUp.
class anim_scales : public anim_scales_base, public ::testing::WithParamInterface<Row> {};

TEST_P(anim_scales, AnimationScalesCheck_Rows) {
  const Row &row = GetParam();
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "switch on" : "switch off");
    zangt::setDebugLogEnabled(logging);
    // Drops what loading the catalog and the previous pass logged, so the comparison below sees
    // this call's lines alone.
    clearLog();
    // Set afresh in each pass; otherwise a value written with the switch off would hide a missing
    // write with it on.
    float scale = kUntouched;
    activity_trigger_animationScalesCheck(row.flattened, row.type,
                                          row.withResult ? &scale : nullptr);
    // Exact comparison is sound here: every expected value, such as 1.5 or 3.25, has an exact
    // binary form.
    EXPECT_EQ(scale, row.expected);
    EXPECT_EQ(loggedTexts(), logging ? row.lines : Lines{});
  }
}

// What the log shows for a scale the record doesn't have. An attribute that is present but empty
// logs as empty text instead, and its value is 0, not -1 (row EmptyText).
const char *const kNull = "NULL";
// P1/A1 is listed, but its record gives no version, so the same pair with V1 as third token is not
// found and the float stays as it was.
const Lines kNotListedWithVersion = {
    "flattenedString: PackageName P1 ActivityName A1 VersionCode V1",
    "Activity A1 not whitelisted for AnimTriggerApps"};
// Without an activity token the check ends with a verdict of its own, not the usual "not
// whitelisted for" line.
const Lines kPackageOnly = {"flattenedString: PackageName P1 ActivityName NULL VersionCode NULL",
                            "One of the incoming attributes is NULL. Not whitelisted"};
// A1 is named in the catalog, but not by P9. Listing goes by package and activity together, unlike
// the value lookup, which returns 2 for this same string.
const Lines kUnlistedPackage = {"flattenedString: PackageName P9 ActivityName A1 VersionCode NULL",
                                "Activity A1 not whitelisted for AnimTriggerApps"};

// The empty first argument leaves the tests without a prefix, and the lambda at the end names each
// after its row, as in AnimationScalesCheck_Rows/LaterRecordWins; so row names must be unique and
// hold only letters, digits or underscores. Types 0, 1 and 2 select window, transition and
// animator; any other type of a listed pair writes -1 and logs no value line.
INSTANTIATE_TEST_SUITE_P(
    , anim_scales,
    ::testing::Values(
        Row{"LaterRecordWins", "P1/A1", 0, true, 2.0f,
            listed("P1", "A1") + window("A1", {"0.5", "2"})},
        Row{"LaterRecordWithoutValueKeepsEarlier", "P1/A1", 2, true, 1.5f,
            listed("P1", "A1") + animator("A1", {"1.5", kNull})},
        Row{"NoRecordHasTheScale", "P1/A1", 1, true, -1.0f,
            listed("P1", "A1") + transition("A1", {kNull, kNull})},
        Row{"OtherPackageSameActivity", "P2/A1", 0, true, 2.0f,
            listed("P2", "A1") + window("A1", {"0.5", "2"})},
        Row{"OtherPackageAnimator", "P2/A1", 2, true, 1.5f,
            listed("P2", "A1") + animator("A1", {"1.5", kNull})},
        Row{"Type3", "P1/A1", 3, true, -1.0f, listed("P1", "A1")},
        Row{"TypeMinus1", "P1/A1", -1, true, -1.0f, listed("P1", "A1")},
        Row{"WithVersionNotListed", "P1/A1/V1", 0, true, kUntouched, kNotListedWithVersion},
        Row{"PackageOnlyNotListed", "P1", 0, true, kUntouched, kPackageOnly},
        Row{"UnlistedPackage", "P9/A1", 0, true, kUntouched, kUnlistedPackage},
        Row{"NullResultStillLooksUp", "P1/A1", 0, false, kUntouched, listed("P1", "A1")},
        Row{"NullString", nullptr, 0, true, kUntouched, {}},
        Row{"NullStringNullResult", nullptr, 0, false, kUntouched, {}},
        // A record without an activity lists every activity of its package but supplies none.
        Row{"NullActivityGetsNoValue", "P5/A9", 0, true, -1.0f, listed("P5", "A9")},
        Row{"NullActivityNamedElsewhere", "P5/A1", 0, true, 2.0f,
            listed("P5", "A1") + window("A1", {"0.5", "2"})},
        // The texts convert as strtof reads their leading part.
        Row{"Letters", "P6/A6", 0, true, 0.0f, listed("P6", "A6") + window("A6", {"abc"})},
        Row{"TrailingLetters", "P6/A6", 1, true, 1.5f,
            listed("P6", "A6") + transition("A6", {"1.5xyz"})},
        Row{"LeadingSpaces", "P6/A6", 2, true, 3.25f,
            listed("P6", "A6") + animator("A6", {"  3.25"})},
        Row{"CatalogMinusOne", "P7/A7", 0, true, -1.0f, listed("P7", "A7") + window("A7", {"-1"})},
        Row{"Exponent", "P7/A7", 1, true, 25.0f, listed("P7", "A7") + transition("A7", {"2.5e1"})},
        Row{"EmptyText", "P7/A7", 2, true, 0.0f, listed("P7", "A7") + animator("A7", {""})}),
    [](const ::testing::TestParamInfo<Row> &info) { return info.param.name; });

using anim_scales_direct = anim_scales_base;

// The value lookup by itself: only the activity token counts, and no activity means no line.
TEST_F(anim_scales_direct, GetAnimScaleValue_ByActivityAlone) {
  // Here `expected` is the return value, and -1 stands for every way of finding nothing: unknown
  // activity, no activity, unknown type or a null string.
  struct Case {
    const char *flattened;
    int type;
    float expected;
    Lines lines;
  };
  // Empty tokens are skipped, so "//X//A1//" reads as package X and activity A1 and gives 2. A
  // version token, which keeps P1/A1/V1 off the list in the rows above, makes no difference to the
  // lookup.
  const Case cases[] = {
      {"P9/A1", 0, 2.0f, window("A1", {"0.5", "2"})},
      {"P1/A1/V1", 2, 1.5f, animator("A1", {"1.5", kNull})},
      {"//X//A1//", 0, 2.0f, window("A1", {"0.5", "2"})},
      {"P1/A2", 0, -1.0f, {}},
      {"P1/A1", 5, -1.0f, {}},
      {"P1", 0, -1.0f, {}},
      {"", 0, -1.0f, {}},
      {"///", 2, -1.0f, {}},
      {nullptr, 0, -1.0f, {}},
      {nullptr, 9, -1.0f, {}},
  };
  for (const Case &c : cases) {
    for (bool logging : {false, true}) {
      // The null string is swapped for a readable text, as constructing a std::string from a null
      // pointer is undefined.
      SCOPED_TRACE(std::string(c.flattened ? c.flattened : "(null)") + " type " +
                   std::to_string(c.type) + (logging ? " switch on" : " switch off"));
      zangt::setDebugLogEnabled(logging);
      clearLog();
      EXPECT_EQ(getAnimScaleValue(c.flattened, c.type), c.expected);
      EXPECT_EQ(loggedTexts(), logging ? c.lines : Lines{});
    }
  }
}

TEST_F(anim_scales_direct, AnimationScalesCheck_AfterReleaseNeverWrites) {
  // Releases the lists SetUp loaded. P1/A1 was listed with the value 2 until now, so the untouched
  // float and the "not whitelisted" line below come from the release alone.
  zangt::freeWhiteListedApps();
  zangt::setDebugLogEnabled(true);
  clearLog();
  float scale = kUntouched;
  activity_trigger_animationScalesCheck("P1/A1", 0, &scale);
  EXPECT_EQ(scale, kUntouched);
  EXPECT_EQ(loggedTexts(),
            (Lines{"flattenedString: PackageName P1 ActivityName A1 VersionCode NULL",
                   "Activity A1 not whitelisted for AnimTriggerApps"}));
  // The direct lookup also copes with released lists, answering as it does for an activity that no
  // record names.
  EXPECT_EQ(getAnimScaleValue("P1/A1", 0), -1.0f);
}

}  // namespace
