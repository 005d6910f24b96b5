// zan-gt query end to end: the library's answers on the example catalog and on odd values.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/tool_fixture.h"

namespace {

using namespace zangt::testing;

TEST_F(tool, Query_ExampleCatalog) {
  ToolRun run = runTool("query --catalog '" + std::string(ZAN_GT_SOURCE_DIR) +
                            "/examples/device/system/etc/whitelistedapps.xml' "
                            "com.nimbus.racer/com.nimbus.racer.RaceActivity/412 "
                            "com.tidal.gallery/com.tidal.gallery.Viewer com.nimbus.racer",
                        dir());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, lines({"com.nimbus.racer/com.nimbus.racer.RaceActivity/412",
                            "  ResolutionOverrideApps   listed",
                            "  GameTriggerApps          listed",
                            "  GameColocateApps         not listed: GameColocateApps matches "
                            "package only, the string has three fields",
                            "  AnimTriggerApps          not listed: AnimTriggerApps matches "
                            "package/activity only, the string has three fields",
                            "  NetTriggerApps           not listed: NetTriggerApps matches package "
                            "only, the string has three fields",
                            "  network request value    1",
                            "com.tidal.gallery/com.tidal.gallery.Viewer",
                            "  ResolutionOverrideApps   not listed: ResolutionOverrideApps needs "
                            "package/activity/version, the string has two fields",
                            "  GameTriggerApps          not listed: GameTriggerApps needs "
                            "package/activity/version, the string has two fields",
                            "  GameColocateApps         not listed: GameColocateApps matches "
                            "package only, the string has two fields",
                            "  AnimTriggerApps          listed",
                            "    window scale           -1 (no value in the catalog)",
                            "    transition scale       -1 (no value in the catalog)",
                            "    animator scale         0",
                            "  NetTriggerApps           not listed: NetTriggerApps matches package "
                            "only, the string has two fields",
                            "  network request value    1",
                            "com.nimbus.racer",
                            "  ResolutionOverrideApps   not listed: ResolutionOverrideApps needs "
                            "package/activity/version, the string has one field",
                            "  GameTriggerApps          not listed: GameTriggerApps needs "
                            "package/activity/version, the string has one field",
                            "  GameColocateApps         listed",
                            "  AnimTriggerApps          not listed: AnimTriggerApps needs "
                            "package/activity, the string has one field",
                            "  NetTriggerApps           listed",
                            "  network request value    0"}));

  ToolRun verbose = runTool("query -v --catalog '" + std::string(ZAN_GT_SOURCE_DIR) +
                                "/examples/device/system/etc/whitelistedapps.xml' com.nimbus.racer",
                            dir());
  EXPECT_NE(verbose.out.find("  NetTriggerApps           listed\n"
                             "      D flattenedString: PackageName com.nimbus.racer ActivityName "
                             "NULL VersionCode NULL\n"
                             "      D Activity NULL whitelisted for NetTriggerApps\n"),
            std::string::npos)
      << verbose.out;
}

// NaN, -0 and infinity are values the library writes; only an untouched float is "not written".
TEST_F(tool, Query_ShowsWhatTheLibraryWroteAndWhyNotListed) {
  writeFile(dir() + "/c.xml", scaleCatalog());
  ToolRun run = runTool(
      "query com.a/com.a.B com.example.racer/x/411 com.example.racr/x/1 "
      "--catalog=c.xml",
      dir());
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char *expected : {
           "    window scale           nan\n",
           "    transition scale       -0\n",
           "    animator scale         inf\n",
           "  GameTriggerApps          not listed: com.example.racer is listed with VersionCode "
           "412, the string has 411\n",
           "  GameTriggerApps          not listed: no entry for com.example.racr, the nearest is "
           "com.example.racer\n",
           "  ResolutionOverrideApps   not listed: ResolutionOverrideApps holds no entry\n",
       }) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << run.out;
  }
}

}  // namespace
