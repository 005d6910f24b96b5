// The network optimisation request: the value it carries, when the lookup runs, and the lock
// handle it passes on and hands back.
#include <limits.h>
#include <stdlib.h>

#include <ostream>
#include <string>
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

constexpr const char kCatalog[] =
    "<AppCatalog><NetTriggerApps><AppAttributes PackageName=\"com.net\"/></NetTriggerApps>"
    "</AppCatalog>";

std::string request(int handle, int value, int result) {
  return "perf_lock_acq(" + std::to_string(handle) + ", 100, [1119961088, " +
         std::to_string(value) + "], 2) = " + std::to_string(result);
}

class network_opts : public testing::SessionFixture {
 protected:
  void SetUp() override { startSession(kCatalog); }
};

struct Request {
  const char *name;
  int first = 0;
  int second = 0;
  const char *flattened = "com.net";
  bool catalog = true;  // false: no catalog file at init
  bool bound = true;    // false: one request, then close_perf_lock, so the handle is 1001
  int value;            // the request's second integer; -1: no request at all
  bool lookup;          // the NetTriggerApps lookup ran and logged
};

// clang-format off
const Request kRequests[] = {
    {.name = "ListedPackage",                                         .value = 0,  .lookup = true},
    {.name = "ListedWithActivity", .flattened = "com.net/.Main",      .value = 1,  .lookup = true},
    {.name = "ListedWithVersion",  .flattened = "com.net/.Main/3",    .value = 1,  .lookup = true},
    {.name = "Unlisted",           .flattened = "com.other",          .value = 1,  .lookup = true},
    {.name = "FirstOne",           .first = 1,                        .value = 1,  .lookup = false},
    {.name = "FirstMinusOne",      .first = -1,                       .value = 1,  .lookup = false},
    {.name = "FirstMin",           .first = INT_MIN,                  .value = 1,  .lookup = false},
    {.name = "SecondOne",          .second = 1,                       .value = 1,  .lookup = false},
    {.name = "SecondMinusOne",     .second = -1,                      .value = 1,  .lookup = false},
    {.name = "BothNonzero",        .first = 2, .second = 3,           .value = 1,  .lookup = false},
    {.name = "NullString",         .flattened = nullptr,              .value = 1,  .lookup = false},
    {.name = "NoCatalog",          .catalog = false,                  .value = 1,  .lookup = true},
    {.name = "NotBound",           .bound = false,                    .value = -1, .lookup = true},
};
// clang-format on

void PrintTo(const Request &row, std::ostream *out) { *out << row.name; }

class network_opts_request : public network_opts, public ::testing::WithParamInterface<Request> {};

TEST_P(network_opts_request, NetworkOptsCheck_Request) {
  const Request &row = GetParam();
  if (!row.catalog) root.removeCatalog();
  activity_trigger_init();
  if (!row.bound) {
    activity_trigger_networkOptsCheck(1, 0, nullptr);
    close_perf_lock();
  }
  const int before = perfLockBinding().lockHandle;
  texts(journal.take());
  clearLog();

  int result = activity_trigger_networkOptsCheck(row.first, row.second, row.flattened);

  if (row.value >= 0) {
    EXPECT_EQ(std::vector<std::string>{request(0, row.value, 1001)}, texts(journal.take()));
    EXPECT_EQ(1001, result);
  } else {
    EXPECT_TRUE(texts(journal.take()).empty());
    EXPECT_EQ(1001, before);
    EXPECT_EQ(before, result);
  }
  EXPECT_EQ(result, perfLockBinding().lockHandle);
  // The entry point logs nothing of its own: every line is the lookup's.
  std::vector<std::string> texts = loggedTexts();
  if (row.lookup) {
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(0u, texts[0].rfind("flattenedString: PackageName ", 0)) << texts[0];
  } else {
    EXPECT_TRUE(texts.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, network_opts_request, ::testing::ValuesIn(kRequests),
                         [](const ::testing::TestParamInfo<Request> &info) {
                           return std::string(info.param.name);
                         });

// Each request passes the handle the previous one returned, negative handles included, and
// the entry point hands back the handle as it stands after the call.
TEST_F(network_opts, NetworkOptsCheck_ChainsHandles) {
  for (const char *base : {"1000", "-100"}) {
    SCOPED_TRACE(base);
    setenv("ZAN_PERF_STUB_BASE", base, 1);
    const int first = atoi(base) + 1;
    activity_trigger_init();
    texts(journal.take());

    EXPECT_EQ(first, activity_trigger_networkOptsCheck(0, 0, "com.net"));
    EXPECT_EQ(first + 1, activity_trigger_networkOptsCheck(7, 0, "com.net"));
    EXPECT_EQ(first + 2, activity_trigger_networkOptsCheck(0, 0, "com.net"));

    EXPECT_EQ((std::vector<std::string>{request(0, 0, first), request(first, 1, first + 1),
                                        request(first + 1, 0, first + 2)}),
              texts(journal.take()));
    EXPECT_EQ(first + 2, perfLockBinding().lockHandle);
    activity_trigger_deinit();
  }
}

}  // namespace
}  // namespace zangt
