// The system process as an adversary: texts of every awkward length and shape passed to every entry
// point, and the entry points called out of order. Nothing may crash, read past the text or
// past byte 1023 of a lookup's copy, or leave state that a later call trips over.
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "common/log.h"
#include "common/properties.h"
#include "gamed/gamed_client.h"
#include "lifecycle/lifecycle.h"
#include "perf/perf_lock.h"
#include "sim/gamed_listener.h"
#include "sim/log_capture.h"
#include "testing/catalog_texts.h"
#include "testing/session_fixture.h"
#include "zan_gt.h"

namespace zangt {
namespace {

using sim::GamedListener;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char *kCatalog = testing::kEveryListCatalog;

std::string padded(std::string text, size_t length, char fill) {
  text.resize(std::max(length, text.size()), fill);
  return text;
}

struct CallerText {
  const char *name;
  std::string text;
  bool listed;  // in ResolutionOverrideApps, as the 1023-byte copy splits it
};

const std::vector<CallerText> &callerTexts() {
  static const std::vector<CallerText> texts = {
      {"empty", "", false},
      {"1023 bytes", padded("com.game/.Main/", 1023, '7'), true},
      {"1024 bytes", padded("com.game/.Main/", 1024, '7'), true},
      {"1 MiB", padded("com.game/.Main/", 1 << 20, '7'), true},
      {"1 MiB without a slash", std::string(1 << 20, 'c'), false},
      {"1 MiB package", padded("", 1 << 20, 'p') + "/.Main/1", false},
      {"listed name after byte 1023", std::string(1023, '/') + "com.game/.Main/1", false},
      {"1023 slashes", std::string(1023, '/'), false},
      {"1 MiB of slashes", std::string(1 << 20, '/'), false},
      {"invalid UTF-8", "\xC3\x28/\xFF\xFE/\xED\xA0\x80", false},
      {"listed package, invalid UTF-8 around it", "com.game/\xFF\xC0/\x80", true},
  };
  return texts;
}

class hostile_calls : public testing::SessionFixture {
 protected:
  void SetUp() override {
    startSession(kCatalog);
    root.addProcess(4242, {4242, 4243});
    property_set(zangt::kGameProfileProperty, "4");
    sim::clearLog();
  }

  void init(bool gamed) {
    property_set(zangt::kGamedModeProperty, gamed ? "1" : "0");
    activity_trigger_init();
  }
};

// What one sent text did to the outputs the system process can see.
struct Seen {
  int flags = 0;
  float scale = 9.0f;
  int network = 0;
};

Seen everyEntryPoint(const char *text) {
  Seen seen;
  activity_trigger_start(text, &seen.flags);
  activity_trigger_resume(text);
  activity_trigger_pause(text);
  activity_trigger_stop(text);
  activity_trigger_process_start(text, 4242);
  activity_trigger_animationScalesCheck(text, 0, &seen.scale);
  seen.network = activity_trigger_networkOptsCheck(0, 0, text);
  for (WhiteListId id : {-1, 0, 1, 2, 3, 4, 5}) isWhiteListed(text, id);
  for (int type : {-1, 0, 1, 2, 3}) getAnimScaleValue(text, type);
  return seen;
}

// Meant to be the first test of the program, before anything has run: no log (the switch is
// 0), no output touched, no library called, no daemon contacted.
TEST_F(hostile_calls, Order_EveryEntryPointBeforeInit) {
  if (debugLogEnabled() || gamedMode() != 0 || perfLockBinding().library) {
    GTEST_SKIP() << "an earlier test has initialised the library in this process";
  }
  GamedListener daemon(root.gamedSocketPath());
  Seen seen = everyEntryPoint("com.game/.Main/1");
  activity_trigger_animationScalesCheck("com.game/.Main", 0, &seen.scale);
  EXPECT_EQ(seen.flags, 0);
  EXPECT_EQ(seen.scale, 9.0f);
  EXPECT_EQ(seen.network, perfLockBinding().lockHandle);
  EXPECT_THAT(sim::capturedLog(), IsEmpty());
  EXPECT_THAT(daemon.drain(), IsEmpty());
  EXPECT_THAT(texts(journal.calls()), IsEmpty());
  EXPECT_EQ(root.readFile("proc/4243/sched_group_id"), "");
}

TEST_F(hostile_calls, Texts_EveryEntryPointWithGamedModeOff) {
  init(false);
  for (const CallerText &sent : callerTexts()) {
    SCOPED_TRACE(sent.name);
    Seen seen = everyEntryPoint(sent.text.c_str());
    EXPECT_EQ(seen.flags, sent.listed ? 1 : 0);
    EXPECT_EQ(seen.scale, 9.0f);  // no text here has exactly two tokens
    // Back to the listed game and away again: the profile logic is still in step.
    int flags = 0;
    activity_trigger_start("com.game/.Main/1", &flags);
    EXPECT_EQ(flags, 1);
    activity_trigger_start("com.other/.Main/1", &flags);
    EXPECT_FALSE(perfProfileInUse());
    sim::clearLog();
  }
  EXPECT_EQ(root.readFile("proc/4243/sched_group_id"), "");
}

TEST_F(hostile_calls, Texts_EveryEntryPointWithGamedModeOn) {
  GamedListener daemon(root.gamedSocketPath());
  ASSERT_TRUE(daemon.listening());
  init(true);
  for (const CallerText &sent : callerTexts()) {
    SCOPED_TRACE(sent.name);
    Seen seen = everyEntryPoint(sent.text.c_str());
    EXPECT_EQ(seen.flags, 0);
    std::vector<sim::GamedMessage> messages = daemon.drain();
    size_t slash = sent.text.find('/');
    if (slash == std::string::npos) {
      EXPECT_THAT(messages, IsEmpty());
    } else {
      // start, pause, resume and stop of the same package are all sent.
      ASSERT_EQ(messages.size(), 4u);
      for (const sim::GamedMessage &message : messages) {
        EXPECT_EQ(message.bytes.size(), 132u);
        EXPECT_EQ(message.name(), sent.text.substr(0, std::min<size_t>(slash, 127)));
      }
    }
    sim::clearLog();
  }
}

// Lookups read at most 1023 bytes of the system process's text: a text that runs into an unreadable
// page right after its 1023rd byte, with no NUL, is looked up without a fault.
TEST_F(hostile_calls, Texts_LookupsStopAtByte1023) {
  init(false);
  long page = sysconf(_SC_PAGESIZE);
  char *area =
      static_cast<char *>(mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(area + page, static_cast<size_t>(page), PROT_NONE), 0);
  char *text = area + page - 1023;
  std::string content = padded("com.game/.Main/", 1023, '7');
  memcpy(text, content.data(), 1023);
  EXPECT_TRUE(isWhiteListed(text, kResolutionOverrideApps));
  EXPECT_FALSE(isWhiteListed(text, kAnimTriggerApps));
  EXPECT_EQ(getAnimScaleValue(text, 0), 0.5f);
  content = padded("com.game/.Main", 1023, '/');
  memcpy(text, content.data(), 1023);
  EXPECT_TRUE(isWhiteListed(text, kAnimTriggerApps));
  float scale = 0;
  activity_trigger_animationScalesCheck(text, 0, &scale);
  EXPECT_EQ(scale, 0.5f);
  munmap(area, static_cast<size_t>(2 * page));
}

TEST_F(hostile_calls, Order_EveryEntryPointAfterDeinit) {
  GamedListener daemon(root.gamedSocketPath());
  for (bool gamed : {false, true}) {
    SCOPED_TRACE(gamed ? "gamed mode" : "profile mode");
    init(gamed);
    activity_trigger_deinit();
    journal.clear();
    Seen seen = everyEntryPoint("com.game/.Main/1");
    activity_trigger_animationScalesCheck("com.game/.Main", 0, &seen.scale);
    EXPECT_EQ(seen.flags, 0);
    EXPECT_EQ(seen.scale, 9.0f);
    EXPECT_THAT(texts(journal.calls()), IsEmpty());
    EXPECT_EQ(root.readFile("proc/4243/sched_group_id"), "");
    // Gamed mode stays as init read it: a new client reports again.
    EXPECT_EQ(daemon.drain().size(), gamed ? 4u : 0u);
    activity_trigger_deinit();
  }
}

TEST_F(hostile_calls, Order_EveryEntryPointTwiceInARow) {
  init(false);
  journal.clear();
  int flags = 0;
  float scale = 0;
  for (int twice = 0; twice < 2; ++twice) {
    activity_trigger_start("com.game/.Main/1", &flags);
    activity_trigger_resume("com.game/.Main/1");
    activity_trigger_pause("com.game/.Main/1");
    activity_trigger_stop("com.game/.Main/1");
    activity_trigger_process_start("com.game", 4242);
    activity_trigger_animationScalesCheck("com.game/.Main", 0, &scale);
    activity_trigger_networkOptsCheck(0, 0, "com.game");
  }
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(scale, 0.5f);
  EXPECT_EQ(root.readFile("proc/4243/sched_group_id"), "4242");
  // One apply only; each request passes the handle of the call before it.
  EXPECT_THAT(texts(journal.calls()),
              ElementsAre("perf_lock_use_profile(0, 4) = 1001",
                          "perf_lock_acq(1001, 100, [1119961088, 0], 2) = 1002",
                          "perf_lock_acq(1002, 100, [1119961088, 0], 2) = 1003"));
}

TEST_F(hostile_calls, Order_DeinitTwiceReleasesOnce) {
  init(true);
  activity_trigger_start("com.game/.Main/1", nullptr);
  activity_trigger_resume("com.game/.Main/1");
  ASSERT_NE(GamedClient::mGamedClient, nullptr);
  activity_trigger_deinit();
  EXPECT_EQ(GamedClient::mGamedClient, nullptr);
  sim::clearLog();
  activity_trigger_deinit();
  EXPECT_THAT(texts(journal.calls()),
              ElementsAre("load", "perf_lock_use_profile(0, -1) = 1001", "unload"));
  EXPECT_THAT(sim::loggedTexts(), ElementsAreArray(testing::kDeinitLines));
}

TEST_F(hostile_calls, Order_InitTwiceLoadsOnceAndKeepsOneCatalog) {
  init(false);
  int flags = 0;
  activity_trigger_start("com.game/.Main/1", &flags);
  init(false);
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) EXPECT_EQ(catalogList(id).size(), 1u);
  EXPECT_EQ(animScalesApps().size(), 1u);
  EXPECT_TRUE(perfProfileInUse());
  activity_trigger_start("com.other/.Main/1", &flags);
  activity_trigger_deinit();
  EXPECT_THAT(texts(journal.calls()), ElementsAre("load", "perf_lock_use_profile(0, 4) = 1001",
                                                  "perf_lock_use_profile(1001, -1) = 1002",
                                                  "perf_lock_use_profile(0, -1) = 1003", "unload"));
}

}  // namespace
}  // namespace zangt
