// For tests of the loaded catalog, in programs that link the library's objects: a fresh device
// root, and after each test the catalog released, debug logging off and the log cleared.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog.h"
#include "common/log.h"
#include "sim/device_root.h"
#include "sim/log_capture.h"
#include "zan_gt.h"

namespace zangt::testing {

class CatalogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setDebugLogEnabled(false);
    sim::clearLog();
  }
  void TearDown() override {
    setDebugLogEnabled(false);
    freeWhiteListedApps();
    sim::clearLog();
  }

  // Writes `xml` as the catalog, loads it and forgets what the load logged.
  void load(const std::string &xml) {
    root.writeCatalog(xml);
    ASSERT_EQ(parseWhiteListedAppsXml(), 0);
    sim::clearLog();
  }

  sim::DeviceRoot root;
};

}  // namespace zangt::testing
