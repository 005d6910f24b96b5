// The probe against the built library: the records it reads back are the ones the library
// holds, as the library's own lookups confirm.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "probe/device_properties.h"
#include "probe/library_lists.h"
#include "probe/library_verdict.h"
#include "probe/loaded_library.h"
#include "sim/device_root.h"
#include "testing/catalog_texts.h"

namespace {

using zangt::testing::catalog;
using zangt::tool::Field;
using zangt::tool::LibraryCatalog;

const Field kNull;

const std::string kLong(20000, 'l');

struct ListsRow {
  const char *name;
  std::string attributes;  // of one GameTriggerApps entry
  std::string package;
  Field activity, version;
};

void PrintTo(const ListsRow &row, std::ostream *os) { *os << row.name; }

class probe_lists : public ::testing::TestWithParam<ListsRow> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(library_.load(ZAN_GT_LIBRARY_PATH, error)) << error;
  }
  // Loads `content` and keeps it loaded, so that the library can be asked about the records.
  LibraryCatalog load(const std::string &content) {
    root_.writeCatalog(content);
    zangt::tool::setProperty(zangt::kDebugLogProperty, "1");
    library_.init();
    zangt::tool::takeLog();
    return zangt::tool::readLibraryCatalog(zangt::tool::loadCatalog(library_, {.listDumps = true}),
                                           content);
  }
  void TearDown() override {
    if (library_.deinit) library_.deinit();
    zangt::tool::takeLog();
  }
  bool listed(const std::string &flattened) {
    return library_.isWhiteListed(flattened.c_str(), kGameTriggerApps);
  }
  zangt::tool::Library library_;
  zangt::sim::DeviceRoot root_;
};

TEST_P(probe_lists, ReadsWhatTheLibraryHolds) {
  const ListsRow &row = GetParam();
  LibraryCatalog held = load(
      catalog("<GameTriggerApps>\n<AppAttributes " + row.attributes + "/>\n</GameTriggerApps>\n"));
  ASSERT_TRUE(held.accepted);
  ASSERT_EQ(held.lists[kGameTriggerApps].size(), 1u);
  const zangt::tool::ListEntry &entry = held.lists[kGameTriggerApps][0];
  EXPECT_EQ(entry.package, row.package);
  EXPECT_EQ(entry.activity, row.activity);
  EXPECT_EQ(entry.version, row.version);
  EXPECT_EQ(entry.line, 4);
  // The library agrees: the fields read back match, and a null one matches any token.
  std::string activity = entry.activity.value_or("any"), version = entry.version.value_or("7");
  if (activity.find('/') == std::string::npos && version.find('/') == std::string::npos &&
      !activity.empty() && !version.empty() && row.package.size() + activity.size() < 1000) {
    EXPECT_TRUE(listed(row.package + "/" + activity + "/" + version));
    EXPECT_EQ(listed(row.package + "/other/" + version), !entry.activity);
  }
}

INSTANTIATE_TEST_SUITE_P(
    probe, probe_lists,
    ::testing::Values(
        ListsRow{"Absent", "PackageName=\"p\"", "p", kNull, kNull},
        ListsRow{"NullText", "PackageName=\"p\" ActivityName=\"NULL\" VersionCode=\"NULL\"", "p",
                 Field("NULL"), Field("NULL")},
        ListsRow{"LabelInsideValues",
                 "PackageName=\"com.space ActivityName x\" ActivityName=\" ActivityName y \" "
                 "VersionCode=\"1 VersionCode 2\"",
                 "com.space ActivityName x", Field(" ActivityName y "), Field("1 VersionCode 2")},
        ListsRow{"TabsAndNewlines", "PackageName=\"p\" ActivityName=\"a&#9;b&#10;\"", "p",
                 Field("a\tb\n"), kNull},
        ListsRow{"Empty", "PackageName=\"\" ActivityName=\"\" VersionCode=\"\"", "", Field(""),
                 Field("")},
        ListsRow{"Long", "PackageName=\"p\" ActivityName=\"" + kLong + "\"", "p", Field(kLong),
                 kNull},
        // Bytes that are not UTF-8 reach the record as they stand.
        ListsRow{"NotUtf8", "PackageName=\"p\" ActivityName=\"a\xff\xfe\" VersionCode=\"\x80\"",
                 "p", Field("a\xff\xfe"), Field("\x80")}),
    [](const ::testing::TestParamInfo<ListsRow> &info) { return std::string(info.param.name); });

// A scale record whose activity holds the label of the next field, and a "NULL" scale.
TEST_F(probe_lists, ScaleRecordsAreExact) {
  LibraryCatalog held =
      load(catalog("<AnimTriggerApps>\n<AppAttributes PackageName=\"p\" "
                   "ActivityName=\"a WindowAnimationScale 2\" WindowAnimationScale=\"NULL\" "
                   "AnimatorDurationScale=\"0.5\"/>\n</AnimTriggerApps>\n"));
  ASSERT_EQ(held.scales.size(), 1u);
  EXPECT_EQ(held.scales[0].activity, Field("a WindowAnimationScale 2"));
  EXPECT_EQ(held.scales[0].scales[0], Field("NULL"));
  EXPECT_EQ(held.scales[0].scales[1], kNull);
  EXPECT_EQ(held.scales[0].scales[2], Field("0.5"));
  EXPECT_EQ(held.scales[0].line, 4);
}

// The library refuses a DTD's internal subset, defaults and all, and the probe reports the
// refusal with no records.
TEST_F(probe_lists, InternalSubsetGivesNoRecord) {
  LibraryCatalog held = load(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE AppCatalog [<!ATTLIST AppAttributes PackageName CDATA "
      "\"q\" ActivityName CDATA \"NULL\">]>\n<AppCatalog>\n<GameTriggerApps>\n"
      "<AppAttributes VersionCode=\"1\"/>\n<AppAttributes PackageName=\"p\"/>\n"
      "</GameTriggerApps>\n</AppCatalog>\n");
  EXPECT_FALSE(held.accepted);
  EXPECT_TRUE(held.lists[kGameTriggerApps].empty());
  EXPECT_FALSE(listed("p/any/1"));
}

// Past line 65535 libxml2 keeps no line in an element and borrows the blank text's after it,
// one on: each entry keeps its own line there.
TEST_F(probe_lists, LinesPastTheShortRange) {
  std::string body;
  for (int i = 0; i < 70000; ++i) body += "\n";
  LibraryCatalog held = load(catalog("<GameTriggerApps>" + body +
                                     "<AppAttributes PackageName=\"p\"/>\n"
                                     "<AppAttributes PackageName=\"q\"/>\n</GameTriggerApps>\n"));
  ASSERT_EQ(held.lists[kGameTriggerApps].size(), 2u);
  EXPECT_EQ(held.lists[kGameTriggerApps][0].line, 70003);
  EXPECT_EQ(held.lists[kGameTriggerApps][1].line, 70004);
}

}  // namespace
