// The activity events in gamed mode: each goes to the daemon as its AppState, and none of the
// catalog or profile work of the other mode happens.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/properties.h"
#include "gamed/gamed_client.h"
#include "sim/gamed_listener.h"
#include "sim/log_capture.h"
#include "testing/session_fixture.h"
#include "zan_gt.h"

using zangt::sim::clearLog;
using zangt::sim::GamedListener;
using zangt::sim::GamedMessage;
using zangt::sim::loggedTexts;

namespace {

// The game is listed for resolution override and for the profile: gamed mode must use neither.
constexpr const char kCatalog[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<AppCatalog>
  <ResolutionOverrideApps>
    <AppAttributes PackageName="com.game" ActivityName="Main" VersionCode="7"/>
  </ResolutionOverrideApps>
  <GameTriggerApps>
    <AppAttributes PackageName="com.game"/>
  </GameTriggerApps>
</AppCatalog>
)";

// Names the same package, activity and version as the resolution record, so untouched flags come
// from the mode and not from a failed lookup.
constexpr const char kGame[] = "com.game/Main/7";

// Gives the four entry points one signature, so that the tests can loop over them; opcode is the
// number expected on the wire.
struct Event {
  const char *name;
  std::function<void(const char *)> call;
  uint32_t opcode;
};

// Listed in the order of a normal activity life. start also needs a flags word, so it is wrapped
// with a local one whose result is dropped; Start_FlagsUntouched checks the flags.
const std::vector<Event> kEvents = {
    {.name = "start",
     .call =
         [](const char *flattened) {
           int flags = 0;
           activity_trigger_start(flattened, &flags);
         },
     .opcode = 17},
    {.name = "resume", .call = activity_trigger_resume, .opcode = 18},
    {.name = "pause", .call = activity_trigger_pause, .opcode = 19},
    {.name = "stop", .call = activity_trigger_stop, .opcode = 20},
};

bool logged(const std::string &text) {
  for (const std::string &line : loggedTexts()) {
    if (line == text) return true;
  }
  return false;
}

// A line shorter than the prefix is compared over its full length and so does not match; position
// 0 is valid even for an empty line.
bool loggedPrefix(const std::string &prefix) {
  for (const std::string &line : loggedTexts()) {
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Starts each test in gamed mode with the profile library bound, the listener up, no client yet
// and an empty log and journal.
class events_gamed : public zangt::testing::SessionFixture {
 protected:
  void SetUp() override {
    startSession(kCatalog);
    property_set(zangt::kGamedModeProperty, "1");
    // With a profile number set, a missing profile call cannot be put down to an unset property.
    property_set(zangt::kGameProfileProperty, "3");
    activity_trigger_init();
    // The profile library is bound, so a profile call would show in the journal.
    ASSERT_EQ(std::vector<std::string>{"load"}, texts(journal.take()));
    ASSERT_TRUE(daemon.listening());
    ASSERT_EQ(nullptr, GamedClient::mGamedClient);
    clearLog();
  }
  // deinit runs before the base class takes the session down, and must leave no client for the
  // next test.
  void TearDown() override {
    activity_trigger_deinit();
    EXPECT_EQ(nullptr, GamedClient::mGamedClient);
    SessionFixture::TearDown();
  }

  // The path comes from the root of the base class, which is built before this member; the socket
  // is therefore there before SetUp runs.
  GamedListener daemon{root.gamedSocketPath()};
};

TEST_F(events_gamed, Events_AppStateOnTheWire) {
  for (const Event &event : kEvents) {
    SCOPED_TRACE(event.name);
    event.call(kGame);
    std::vector<GamedMessage> messages = daemon.drain();
    // Drained after every event, so a doubled message would show under the event that sent it.
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(132u, messages[0].bytes.size());
    EXPECT_EQ(event.opcode, messages[0].opcode());
    EXPECT_EQ("com.game", messages[0].name());
  }
  // The game is listed for a profile; gamed mode leaves profiles alone.
  EXPECT_TRUE(texts(journal.take()).empty());
  EXPECT_FALSE(loggedPrefix("flattenedString:"));
  EXPECT_FALSE(loggedPrefix("Profile Property"));
}

TEST_F(events_gamed, Start_FlagsUntouched) {
  // 0 and 6 would show the lowest bit being set, and 1 would show it being cleared.
  for (int initial : {0, 6, 1}) {
    SCOPED_TRACE(initial);
    clearLog();
    int flags = initial;
    activity_trigger_start(kGame, &flags);
    EXPECT_EQ(initial, flags);
    EXPECT_EQ("Game trigger starting 'com.game/Main/7'", loggedTexts().at(0));
    EXPECT_EQ("perf:calling NotifyFgAppChange", loggedTexts().at(1));
    // The same app is started three times and each start sends its message; repeats are not
    // merged.
    EXPECT_EQ(1u, daemon.drain().size());
  }
  EXPECT_TRUE(texts(journal.take()).empty());
}

// The arguments are checked before the client is made, so a refused start leaves no singleton
// behind either.
TEST_F(events_gamed, Start_NullFlagsSendsNothing) {
  activity_trigger_start(kGame, nullptr);
  EXPECT_EQ((std::vector<std::string>{"Game trigger starting 'com.game/Main/7'",
                                      "App flattened string or flags are NULL"}),
            loggedTexts());
  EXPECT_TRUE(daemon.drain().empty());
  EXPECT_EQ(nullptr, GamedClient::mGamedClient);
}

TEST_F(events_gamed, Events_NullStringSendsNothing) {
  for (const Event &event : kEvents) {
    SCOPED_TRACE(event.name);
    clearLog();
    event.call(nullptr);
    std::vector<std::string> expected = {"App flattened string or flags are NULL"};
    // Only start writes its opening line before the check; the other three events log just the
    // refusal.
    if (event.opcode == 17) expected.insert(expected.begin(), "Game trigger starting '<null>'");
    EXPECT_EQ(expected, loggedTexts());
    EXPECT_TRUE(daemon.drain().empty());
    EXPECT_EQ(nullptr, GamedClient::mGamedClient);
  }
}

// Tries each of the four events as the one that creates the client, then sends all four and checks
// that the pointer stays the same.
TEST_F(events_gamed, Events_FirstEventCreatesTheSingleton) {
  for (const Event &first : kEvents) {
    SCOPED_TRACE(first.name);
    first.call(kGame);
    GamedClient *client = GamedClient::mGamedClient;
    ASSERT_NE(nullptr, client);
    for (const Event &later : kEvents) {
      later.call(kGame);
      EXPECT_EQ(client, GamedClient::mGamedClient);
    }
    // The client keeps the package alone, without activity and version.
    EXPECT_STREQ("com.game", client->mPreviousApp);
    daemon.drain();
    // Sets up the next round, which must again begin without a client for its first event to
    // create one.
    zangt::destroyGamedClient();
  }
}

// The client remembers across events: a pause of another package than the one sent is dropped.
TEST_F(events_gamed, Events_PauseOfAnotherPackageDropped) {
  // The resume makes com.game the remembered app. The pause of com.other is dropped without
  // replacing it, so the stop of com.game is still sent: 18 and 20 arrive, 19 does not.
  activity_trigger_resume(kGame);
  activity_trigger_pause("com.other/Main");
  activity_trigger_stop(kGame);
  std::vector<GamedMessage> messages = daemon.drain();
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ(18u, messages[0].opcode());
  EXPECT_EQ(20u, messages[1].opcode());
  EXPECT_TRUE(logged("PAUSE or STOP received for the previous app : com.other , just return"));
}

TEST_F(events_gamed, Events_SentWithLoggingOff) {
  property_set(zangt::kDebugLogProperty, "");
  // init is called again after the property is cleared and before any event, so the events run
  // with logging off from the first one.
  activity_trigger_init();
  EXPECT_TRUE(texts(journal.take()).empty());  // already bound: not loaded again
  clearLog();
  for (const Event &event : kEvents) event.call(kGame);
  EXPECT_EQ(4u, daemon.drain().size());
  EXPECT_TRUE(loggedTexts().empty());
}

}  // namespace
