// Checks on the built artefacts: what the library exports and imports, and that the platform
// build compiles the same sources as the host build.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs a shell command and gives its output lines as a set, so order and repeats don't matter;
// trailing spaces and blank lines are dropped. The exit status is not looked at: a failed command
// shows up only as an empty or shorter set.
std::set<std::string> commandLines(const std::string &command) {
  std::set<std::string> lines;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) lines.insert(text);
  }
  pclose(pipe);
  return lines;
}

// A file that can't be opened reads as an empty string, in which listedSources() finds no anchor
// and returns an empty set.
std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The quoted src/... paths inside the first "srcs: [ ... ]" after `anchor`.
std::set<std::string> listedSources(const std::string &text, const std::string &anchor,
                                    const std::string &open, const std::string &close) {
  std::set<std::string> sources;
  size_t start = text.find(anchor);
  if (start == std::string::npos) return sources;
  // The search starts at the anchor itself, so for "set(ZAN_GT_SOURCES" it finds the parenthesis
  // within the anchor. The block then runs to the first `close`, which must not occur inside the
  // list.
  start = text.find(open, start);
  size_t end = text.find(close, start);
  std::string block = text.substr(start, end - start);
  std::regex path("(src/[A-Za-z0-9_/]+\\.cpp)");
  // The iterator keeps pointers into `block`, which is why that is a named string that outlives
  // the loop.
  for (std::sregex_iterator it(block.begin(), block.end(), path), last; it != last; ++it) {
    sources.insert((*it)[1]);
  }
  return sources;
}

}  // namespace

// Compares whole sets, so an extra export fails the test just as a missing one does.
TEST(build, Exports_ExactlyTheHostContract) {
  std::string library = ZAN_GT_LIBRARY_PATH;
  ASSERT_FALSE(library.empty());
  // Defined symbols print as address, type and name, hence the third column. c++filt gives C++
  // functions their parameter lists, while the C entry points stay bare names.
  std::set<std::string> exported =
      commandLines("nm -D --defined-only '" + library + "' | awk '{print $3}' | c++filt");
  std::set<std::string> expected = {
      "activity_trigger_animationScalesCheck",
      "activity_trigger_deinit",
      "activity_trigger_init",
      "activity_trigger_networkOptsCheck",
      "activity_trigger_pause",
      "activity_trigger_process_start",
      "activity_trigger_resume",
      "activity_trigger_start",
      "activity_trigger_stop",
      "parseWhiteListedAppsXml()",
      "isWhiteListed(char const*, int)",
      "getAnimScaleValue(char const*, int)",
      "getWhiteListName(int)",
      "printWhiteListedApps()",
      "printAnimScalesApps()",
      "open_perf_lock()",
      "close_perf_lock()",
      "GamedClient::GamedClient()",
      "GamedClient::~GamedClient()",
      "GamedClient::NotifyFgAppChange(unsigned int, char const*)",
      "GamedClient::game_client_send_cmd(gamedet_msg)",
      "GamedClient::mGamedClient",
  };
  EXPECT_EQ(exported, expected);
}

TEST(build, Imports_PropertiesAndLogFromThePlatform) {
  std::string library = ZAN_GT_LIBRARY_PATH;
  // Undefined symbols have no address, so the name moves to the second column.
  std::set<std::string> imported =
      commandLines("nm -D --undefined-only '" + library + "' | awk '{print $2}'");
  EXPECT_TRUE(imported.count("property_get"));
  EXPECT_TRUE(imported.count("__android_log_print"));
  std::set<std::string> exported =
      commandLines("nm -D --defined-only '" + library + "' | awk '{print $3}'");
  // Neither may also be defined by the library, or it would offer the process its own copy of a
  // platform function.
  EXPECT_FALSE(exported.count("property_get"));
  EXPECT_FALSE(exported.count("__android_log_print"));
}

// The system process may use libxml2 itself, so the library never tears down its global
// state.
TEST(build, XmlCleanupParser_NeverCalled) {
  // Imports carry their symbol version: xmlFreeDoc@LIBXML2_2.4.30.
  std::set<std::string> imported =
      commandLines("nm -D --undefined-only '" + std::string(ZAN_GT_LIBRARY_PATH) +
                   "' | awk '{print $2}' | cut -d@ -f1");
  // Shows that nm and the stripping of versions worked; an empty set would satisfy the next
  // expectation by itself.
  EXPECT_TRUE(imported.count("xmlFreeDoc"));
  EXPECT_FALSE(imported.count("xmlCleanupParser"));
}

TEST(build, AndroidBp_SameSourcesAsCMake) {
  std::string root = ZAN_GT_SOURCE_DIR;
  std::set<std::string> cmake =
      listedSources(readFile(root + "/CMakeLists.txt"), "set(ZAN_GT_SOURCES", "(", ")");
  // The host build's own sources are kept in a second list and joined to the first before
  // comparing.
  for (const std::string &seam :
       listedSources(readFile(root + "/CMakeLists.txt"), "set(ZAN_GT_HOST_SOURCES", "(", ")")) {
    cmake.insert(seam);
  }
  std::string bp = readFile(root + "/Android.bp");
  std::set<std::string> android = listedSources(bp, "name: \"libzan-gt-defaults\"", "srcs:", "]");
  // The two device_path files are alternatives, named outside the shared defaults, so they are
  // looked for anywhere in Android.bp. The host one is then added by hand, because the CMake lists
  // contain it.
  for (const char *seam :
       {"src/common/device_path_android.cpp", "src/common/device_path_host.cpp"}) {
    EXPECT_NE(bp.find(seam), std::string::npos) << seam;
  }
  android.insert("src/common/device_path_host.cpp");
  // Two empty sets would compare equal, for instance if neither file could be read.
  ASSERT_FALSE(cmake.empty());
  EXPECT_EQ(android, cmake);
}

TEST(build, AndroidBp_SameVersionAsCMake) {
  std::string root = ZAN_GT_SOURCE_DIR;
  std::string cmake = readFile(root + "/CMakeLists.txt");
  size_t at = cmake.find("project(zan-gt VERSION ");
  ASSERT_NE(at, std::string::npos);
  at += strlen("project(zan-gt VERSION ");
  // The version runs up to the next space: "VERSION 1.2 LANGUAGES" would give "1.2".
  std::string version = cmake.substr(at, cmake.find(' ', at) - at);
  // Android.bp holds the quotes with a backslash before each, so the backslashes are part of the
  // text searched for. The closing quote keeps 1.2 from matching 1.2.3.
  EXPECT_NE(readFile(root + "/Android.bp").find("-DZAN_GT_VERSION=\\\"" + version + "\\\""),
            std::string::npos)
      << version;
}
