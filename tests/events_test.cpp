// The activity events with gamed mode off: the resolution-override bit of the flags word and
// the profile that follows the foreground through the shared lock handle.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/properties.h"
#include "perf/perf_lock.h"
#include "sim/log_capture.h"
#include "testing/session_fixture.h"
#include "zan_gt.h"

namespace zangt {
namespace {

using sim::clearLog;
using sim::loggedTexts;

// com.game is listed for both the bit and the profile, com.res only for the bit, com.game2
// only for the profile; com.game is also a network trigger, for the chained request.
constexpr const char kCatalog[] = R"(<AppCatalog>
  <ResolutionOverrideApps>
    <AppAttributes PackageName="com.res"/>
    <AppAttributes PackageName="com.game"/>
  </ResolutionOverrideApps>
  <GameTriggerApps>
    <AppAttributes PackageName="com.game"/>
    <AppAttributes PackageName="com.game2"/>
  </GameTriggerApps>
  <NetTriggerApps>
    <AppAttributes PackageName="com.game"/>
  </NetTriggerApps>
</AppCatalog>)";

constexpr const char kGame[] = "com.game/.Main/1";
constexpr const char kGame2[] = "com.game2/.Play/3";
constexpr const char kRes[] = "com.res/.Main/1";
constexpr const char kOther[] = "com.other/.Main/1";

constexpr const char kNotSet[] =
    "Profile Property for Profile Number to use is NOT set, Doing Nothing";

bool logged(const std::string &text) {
  std::vector<std::string> texts = loggedTexts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Any line of the apply or removal rows.
bool profileLineLogged() {
  // Used to show that neither an apply nor a removal took place. rfind with position 0 tests for a
  // prefix, as those lines go on with the flattened name; the removal line is compared whole, with
  // its newline.
  for (const std::string &text : loggedTexts()) {
    if (text.rfind("Game trigger NOT found", 0) == 0 || text == "Profile Removed\n" ||
        text.rfind("profile not in use.", 0) == 0) {
      return true;
    }
  }
  return false;
}

// For tests that look at the profile alone; the flags result is dropped.
void start(const char *flattened) {
  int flags = 0;
  activity_trigger_start(flattened, &flags);
}

// Starts each test with profile number 5, the library fully bound, no profile in use, and an empty
// journal and log, so the first call in a test returns 1001.
class events : public testing::SessionFixture {
 protected:
  void SetUp() override {
    startSession(kCatalog);
    property_set(zangt::kGameProfileProperty, "5");
    activity_trigger_init();
    ASSERT_EQ(std::vector<std::string>{"load"}, texts(journal.take()));
    // Tests that expect no profile call would pass for the wrong reason if the library were not
    // bound, so SetUp stops here in that case.
    ASSERT_TRUE(perfLockFullyBound());
    ASSERT_EQ(0, perfLockBinding().profileInUse);
    clearLog();
  }

  // Reads the binding afresh on every call, so a test can follow the shared handle from one event
  // to the next.
  static int handle() { return perfLockBinding().lockHandle; }
  static int mark() { return perfLockBinding().profileInUse; }
};

TEST_F(events, Start_FlagsWord) {
  struct Row {
    const char *flattened;
    int before;
    int after;
  };
  // The override is OR-ed into the lowest bit: 6 becomes 7, 1 stays 1, and -2, with every other
  // bit set, becomes -1. An unlisted app leaves the word alone, even a bit already set. com.game2
  // is listed for the profile only, so it gets no bit.
  const Row rows[] = {
      {kRes, 6, 7},
      {kRes, 0, 1},
      {kRes, 1, 1},
      {kRes, -2, -1},
      {kOther, 6, 6},
      {kOther, 1, 1},
      {kOther, -2, -2},
      {kGame2, 6, 6},
      // Only package, activity and version together are looked up in this list.
      {"com.res/.Main", 6, 6},
      {"com.res", 6, 6},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.flattened) + " " + std::to_string(row.before));
    int flags = row.before;
    activity_trigger_start(row.flattened, &flags);
    EXPECT_EQ(row.after, flags);
  }
}

TEST_F(events, Start_NullArguments) {
  // flags says whether a real pointer is passed, and first is the opening line, which shows the
  // name as received, even when the call is then refused.
  struct Row {
    const char *flattened;
    bool flags;
    const char *first;
  };
  const Row rows[] = {
      {nullptr, true, "Game trigger starting '<null>'"},
      {kGame, false, "Game trigger starting 'com.game/.Main/1'"},
      {nullptr, false, "Game trigger starting '<null>'"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.first);
    clearLog();
    int flags = 6;
    activity_trigger_start(row.flattened, row.flags ? &flags : nullptr);
    EXPECT_EQ((std::vector<std::string>{row.first, "App flattened string or flags are NULL"}),
              loggedTexts());
    // Holds for the row with a null pointer as well, where the variable was not passed at all.
    EXPECT_EQ(6, flags);
  }
  clearLog();
  // resume takes no flags, yet a null name gives the same two lines as start.
  activity_trigger_resume(nullptr);
  EXPECT_EQ((std::vector<std::string>{"Game trigger starting '<null>'",
                                      "App flattened string or flags are NULL"}),
            loggedTexts());
  EXPECT_TRUE(texts(journal.take()).empty());
  EXPECT_EQ(0, mark());
}

TEST_F(events, Start_ProfileUnsetAfterBitSet) {
  property_set(zangt::kGameProfileProperty, "");
  int flags = 6;
  activity_trigger_start(kGame, &flags);
  // The bit is handled before the profile number is read, so an unset property ends the call too
  // late to affect the flags.
  EXPECT_EQ(7, flags);
  EXPECT_EQ((std::vector<std::string>{
                "Game trigger starting 'com.game/.Main/1'",
                "flattenedString: PackageName com.game ActivityName .Main VersionCode 1",
                "Activity .Main whitelisted for ResolutionOverrideApps",
                kNotSet,
            }),
            loggedTexts());
  EXPECT_TRUE(texts(journal.take()).empty());
  EXPECT_EQ(0, mark());
}

// Apply, removal, apply: the removal passes the first apply's handle and clears it, so the
// second apply passes 0.
TEST_F(events, Start_ProfileSequence) {
  start(kGame);
  EXPECT_EQ(1001, handle());
  EXPECT_EQ(1, mark());
  start(kOther);
  // The removal itself returned 1002, but that value is not kept: the handle goes to 0 and the
  // mark is cleared.
  EXPECT_EQ(0, handle());
  EXPECT_EQ(0, mark());
  start(kGame);
  // The stub counts every call, so the second apply gets 1003 although the handle passed in is 0.
  EXPECT_EQ(1003, handle());
  EXPECT_EQ(1, mark());
  EXPECT_EQ((std::vector<std::string>{"perf_lock_use_profile(0, 5) = 1001",
                                      "perf_lock_use_profile(1001, -1) = 1002",
                                      "perf_lock_use_profile(0, 5) = 1003"}),
            texts(journal.take()));
}

// A listed game while a profile is in force changes nothing, even with another number.
TEST_F(events, Start_TwoListedGamesOneCall) {
  start(kGame);
  // With another number, a second apply would stand out in the journal as a different line.
  property_set(zangt::kGameProfileProperty, "9");
  start(kGame2);
  start(kGame);
  EXPECT_EQ(std::vector<std::string>{"perf_lock_use_profile(0, 5) = 1001"}, texts(journal.take()));
  EXPECT_EQ(1001, handle());
  EXPECT_EQ(1, mark());
}

// Each row lacks one condition for a profile call: a listed game or a profile to remove, a set
// property, or a bound library.
TEST_F(events, Start_NoProfileCall) {
  struct Row {
    const char *name;
    const char *flattened;
    const char *profile;  // sys.games.gt.prof; "" unsets it
    bool unbound;         // close_perf_lock first
    const char *logs;     // a line the start must write
  };
  // The row that closes the library must stay last, since it is not bound again and later rows
  // would run without it.
  const Row rows[] = {
      {"unlisted, no profile in use", kOther, "5", false,
       "Profile Property set for Profile Number to 5"},
      {"listed, property unset", kGame, "", false, kNotSet},
      {"listed, not bound", kGame, "5", true, "Profile Property set for Profile Number to 5"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    property_set(zangt::kGameProfileProperty, row.profile);
    if (row.unbound) close_perf_lock();
    // Discards what close_perf_lock may have written, so the check below sees just the start and
    // the resume.
    texts(journal.take());
    clearLog();
    start(row.flattened);
    activity_trigger_resume(row.flattened);
    EXPECT_TRUE(texts(journal.take()).empty());
    EXPECT_TRUE(logged(row.logs));
    EXPECT_FALSE(profileLineLogged());
    EXPECT_EQ(0, mark());
  }
}

// Inherits the SetUp of events, which sets profile 5; the test then replaces it with its own
// value.
class events_profile : public events,
                       public ::testing::WithParamInterface<std::pair<const char *, int>> {};

// The text is read as atoi does: leading blanks are skipped and reading ends at the first
// character that is not a digit, so " 12x" gives 12. "abc" gives 0, and profile 0 is still
// applied.
TEST_P(events_profile, Start_AppliesAtoiOfProperty) {
  const auto &[value, profile] = GetParam();
  property_set(zangt::kGameProfileProperty, value);
  start(kGame);
  EXPECT_TRUE(logged("Profile Property set for Profile Number to " + std::to_string(profile)));
  EXPECT_EQ(
      std::vector<std::string>{"perf_lock_use_profile(0, " + std::to_string(profile) + ") = 1001"},
      texts(journal.take()));
  EXPECT_EQ(1, mark());
}

// The value -1 is applied like any other number and sets the mark, although it is also the number
// a removal passes.
INSTANTIATE_TEST_SUITE_P(ProfileValues, events_profile,
                         ::testing::Values(std::pair<const char *, int>{"abc", 0},
                                           std::pair<const char *, int>{"0", 0},
                                           std::pair<const char *, int>{"-1", -1},
                                           std::pair<const char *, int>{" 12x", 12}));

TEST_F(events, Start_ClearedPropertyKeepsProfile) {
  start(kGame);
  property_set(zangt::kGameProfileProperty, "");
  clearLog();
  start(kOther);
  // An unset property ends the start before the list is looked up, so even an unlisted app does
  // not remove the profile. The handle and the mark wait for a later start.
  EXPECT_EQ(kNotSet, loggedTexts().back());
  EXPECT_EQ(1, mark());
  EXPECT_EQ(1001, handle());

  property_set(zangt::kGameProfileProperty, "5");
  // With the property back, the same unlisted app triggers the removal, which passes the handle
  // kept since the first start.
  start(kOther);
  EXPECT_EQ((std::vector<std::string>{"perf_lock_use_profile(0, 5) = 1001",
                                      "perf_lock_use_profile(1001, -1) = 1002"}),
            texts(journal.take()));
  EXPECT_EQ(0, mark());
}

TEST_F(events, Resume_RunsStartLogic) {
  // com.res is listed for the bit but not for the profile, and no profile is in use, so this
  // resume makes no call; the first handle, 1001, goes to the apply below.
  activity_trigger_resume(kRes);
  EXPECT_EQ("Game trigger starting 'com.res/.Main/1'", loggedTexts().at(0));
  EXPECT_TRUE(logged("Activity .Main whitelisted for ResolutionOverrideApps"));

  activity_trigger_resume(kGame);
  EXPECT_EQ(1, mark());
  activity_trigger_resume(kOther);
  EXPECT_EQ(0, mark());
  EXPECT_EQ((std::vector<std::string>{"perf_lock_use_profile(0, 5) = 1001",
                                      "perf_lock_use_profile(1001, -1) = 1002"}),
            texts(journal.take()));
}

// A profile in force outlives the game's pause and stop; neither writes a line.
TEST_F(events, PauseStop_Silent) {
  start(kGame);
  // Drops the line of the apply, so the journal check at the end covers just the pauses and stops.
  texts(journal.take());
  clearLog();
  // The cast is needed because a braced list must deduce a single element type: the arrays decay
  // to pointers, but a bare nullptr has a type of its own.
  for (const char *flattened : {kGame, kOther, static_cast<const char *>(nullptr)}) {
    activity_trigger_pause(flattened);
    activity_trigger_stop(flattened);
  }
  EXPECT_TRUE(loggedTexts().empty());
  EXPECT_TRUE(texts(journal.take()).empty());
  EXPECT_EQ(1, mark());
  EXPECT_EQ(1001, handle());
}

// The profile calls and the network requests share one handle: each call passes what the
// previous one returned, whichever kind it was.
TEST_F(events, Start_NetworkRequestsChainedWithProfile) {
  EXPECT_EQ(1001, activity_trigger_networkOptsCheck(0, 0, "com.game"));
  start(kGame);
  // start stored 1002 from the profile call, so this request passes 1002 and gets 1003.
  EXPECT_EQ(1003, activity_trigger_networkOptsCheck(0, 0, "com.game"));
  start(kOther);
  EXPECT_EQ((std::vector<std::string>{"perf_lock_acq(0, 100, [1119961088, 0], 2) = 1001",
                                      "perf_lock_use_profile(1001, 5) = 1002",
                                      "perf_lock_acq(1002, 100, [1119961088, 0], 2) = 1003",
                                      "perf_lock_use_profile(1003, -1) = 1004"}),
            texts(journal.take()));
  // The removal passed 1003 and was answered with 1004, but it leaves 0 behind, so the chain ends
  // here.
  EXPECT_EQ(0, handle());
}

// One start makes two lookups, first for the override and then for the game trigger, so the parsed
// name is logged twice, with the profile number in between.
TEST_F(events, Start_LogLines) {
  int flags = 0;
  activity_trigger_start(kGame, &flags);
  EXPECT_EQ((std::vector<std::string>{
                "Game trigger starting 'com.game/.Main/1'",
                "flattenedString: PackageName com.game ActivityName .Main VersionCode 1",
                "Activity .Main whitelisted for ResolutionOverrideApps",
                "Profile Property set for Profile Number to 5",
                "flattenedString: PackageName com.game ActivityName .Main VersionCode 1",
                "Activity .Main whitelisted for GameTriggerApps",
                "profile not in use. Profile Applied for com.game/.Main/1\n",
            }),
            loggedTexts());

  clearLog();
  // Relies on the profile applied by the start above: without one in use, an unlisted app would
  // log neither of the last two lines.
  activity_trigger_start(kOther, &flags);
  EXPECT_EQ((std::vector<std::string>{
                "Game trigger starting 'com.other/.Main/1'",
                "flattenedString: PackageName com.other ActivityName .Main VersionCode 1",
                "Activity .Main not whitelisted for ResolutionOverrideApps",
                "Profile Property set for Profile Number to 5",
                "flattenedString: PackageName com.other ActivityName .Main VersionCode 1",
                "Activity .Main not whitelisted for GameTriggerApps",
                "Game trigger NOT found and profile is in use for 'com.other/.Main/1'",
                "Profile Removed\n",
            }),
            loggedTexts());
  // The log was cleared after the first start, so this checks the lines of the second one.
  for (const auto &line : sim::capturedLog()) {
    EXPECT_EQ(3, line.priority) << line.text;
    EXPECT_EQ("ANDR-PERF-LOGS", line.tag);
  }
}

}  // namespace
}  // namespace zangt
