// For tests that play a session of the system process in programs that link the library's objects:
// a device root, the performance-lock journal, and startSession() for the usual catalog, debug
// logging and recording stub. After each test the library is deinitialised, the game client
// destroyed, every property the library reads cleared and the log emptied.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include "common/properties.h"
#include "gamed/gamed_client.h"
#include "sim/device_root.h"
#include "sim/log_capture.h"
#include "sim/perf_journal.h"
#include "zan_gt.h"

namespace zangt::testing {

constexpr const char *const kStubLibrary = sim::kRecordingStub;

class SessionFixture : public ::testing::Test {
 protected:
  // Writes `catalog`, turns debug logging on and names the recording stub; init is the test's.
  void startSession(const char *catalog) {
    root.writeCatalog(catalog);
    property_set(kDebugLogProperty, "1");
    property_set(kPerfLockLibraryProperty, kStubLibrary);
  }

  void TearDown() override {
    activity_trigger_deinit();
    destroyGamedClient();
    for (const char *key : kPropertiesRead) property_set(key, "");
    unsetenv("ZAN_PERF_STUB_BASE");
    sim::clearLog();
  }

  sim::DeviceRoot root;
  sim::PerfJournal journal{root.at("perf.journal")};
};

}  // namespace zangt::testing
