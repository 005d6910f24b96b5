// The lookups only read the loaded catalog, so the system process may run them on several threads
// at once while no load or release runs. `make tsan` runs this program under ThreadSanitizer, which
// reports any access that would make that unsafe; every build checks the answers.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "common/log.h"
#include "sim/log_capture.h"
#include "testing/catalog_fixture.h"
#include "zan_gt.h"

namespace zangt {
namespace {

constexpr const char kCatalog[] =
    "<AppCatalog>"
    "<ResolutionOverrideApps><AppAttributes PackageName=\"com.a\" ActivityName=\".Main\" "
    "VersionCode=\"1\"/><AppAttributes PackageName=\"com.b\"/></ResolutionOverrideApps>"
    "<GameTriggerApps><AppAttributes PackageName=\"com.a\"/></GameTriggerApps>"
    "<GameColocateApps><AppAttributes PackageName=\"com.c\"/></GameColocateApps>"
    "<AnimTriggerApps><AppAttributes PackageName=\"com.a\" ActivityName=\".Main\" "
    "WindowAnimationScale=\"0.5\" AnimatorDurationScale=\"2\"/></AnimTriggerApps>"
    "<NetTriggerApps><AppAttributes PackageName=\"com.n\"/></NetTriggerApps>"
    "</AppCatalog>";

// One question and its answer, asked through the entry point the contract names.
struct Question {
  enum Kind { Listed, Scale, ScaleCheck, ListName } kind;
  const char *text;
  int list;  // list id, or scale type
  double answer;
};

const Question kQuestions[] = {
    {Question::Listed, "com.a/.Main/1", kResolutionOverrideApps, 1},
    {Question::Listed, "com.a/.Main/2", kResolutionOverrideApps, 0},
    {Question::Listed, "com.b/.Any/9", kResolutionOverrideApps, 1},
    {Question::Listed, "com.a/.Other/5", kGameTriggerApps, 1},
    {Question::Listed, "com.c", kGameColocateApps, 1},
    {Question::Listed, "com.n", kNetTriggerApps, 1},
    {Question::Listed, "com.x", kNetTriggerApps, 0},
    {Question::Listed, "com.a", 7, 0},
    {Question::Scale, "com.a/.Main", 0, 0.5},
    {Question::Scale, "com.a/.Main", 1, -1},
    {Question::Scale, "com.a/.Main", 2, 2},
    {Question::ScaleCheck, "com.a/.Main", 0, 0.5},
    {Question::ScaleCheck, "com.x/.Main", 0, 9},  // unlisted: the system process's value stays
    {Question::ListName, "GameColocateApps", kGameColocateApps, 1},
    {Question::ListName, "Null", 9, 1},
};

double ask(const Question &q) {
  switch (q.kind) {
    case Question::Listed:
      return isWhiteListed(q.text, q.list);
    case Question::Scale:
      return getAnimScaleValue(q.text, q.list);
    case Question::ScaleCheck: {
      float scale = 9;
      activity_trigger_animationScalesCheck(q.text, q.list, &scale);
      return scale;
    }
    case Question::ListName:
      return std::string(getWhiteListName(q.list)) == q.text;
  }
  return -100;
}

std::atomic<long> gLinesLogged{0};

class concurrent_lookup : public testing::CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    load(kCatalog);
    // The capture's list is not for several threads; a counter is.
    sim::gLogSink = [](const sim::LogLine &) { ++gLinesLogged; };
  }
  void TearDown() override {
    sim::gLogSink = nullptr;
    CatalogFixture::TearDown();
  }
};

TEST_F(concurrent_lookup, Lookup_ThreadsAskingAtOnceAllGetTheSingleThreadedAnswers) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  const size_t count = sizeof kQuestions / sizeof kQuestions[0];
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "logging on" : "logging off");
    setDebugLogEnabled(logging);
    for (const Question &q : kQuestions) ASSERT_EQ(ask(q), q.answer) << q.text;

    std::atomic<int> ready{0};
    std::vector<std::vector<std::string>> wrong(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready < kThreads) {
        }
        for (int round = 0; round < kRounds; ++round) {
          for (size_t i = 0; i < count; ++i) {
            const Question &q = kQuestions[(i + t) % count];  // threads start apart
            if (ask(q) != q.answer) wrong[t].push_back(q.text);
          }
        }
      });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], std::vector<std::string>{}) << t;
  }
  EXPECT_GT(gLinesLogged.load(), 0);
}

}  // namespace
}  // namespace zangt
