// For tests that run the built zan-gt as a subprocess: the run's status and output, a scratch
// device root for each test (the tool must never leave ZAN_GT_ROOT pointing at a removed
// folder), small catalogs, and JSON read back.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "sim/device_root.h"
#include "testing/catalog_texts.h"

namespace zangt::testing {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeFile(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// `arguments` go through the shell; the tool runs in `directory`, its output is captured in
// `scratch` (the source tree is never written).
inline ToolRun runTool(const std::string &arguments, const std::string &directory,
                       const std::string &scratch = "") {
  std::string capture = scratch.empty() ? directory : scratch;
  std::string out = capture + "/.stdout", err = capture + "/.stderr";
  std::string command = "cd '" + directory + "' && '" + std::string(ZAN_GT_TOOL_PATH) + "' " +
                        arguments + " >'" + out + "' 2>'" + err + "'";
  int status = system(command.c_str());
  ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  remove(out.c_str());
  remove(err.c_str());
  return run;
}

// What a folder holds, its dot entries aside.
inline std::vector<std::string> namesIn(const std::string &path) {
  std::vector<std::string> names;
  if (DIR *folder = opendir(path.c_str())) {
    while (const dirent *entry = readdir(folder)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(folder);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string lines(const std::vector<std::string> &texts) {
  std::string joined;
  for (const std::string &text : texts) joined += text + "\n";
  return joined;
}

// The lines of replay's timeline under the event whose text starts with `event`, up to the
// next event.
inline std::string under(const std::string &timeline, const std::string &event) {
  size_t at = timeline.find("  " + event);
  if (at == std::string::npos) return "(no event " + event + ")";
  at = timeline.find('\n', at) + 1;
  std::string out;
  std::istringstream in(timeline.substr(at));
  for (std::string line; std::getline(in, line) && line.rfind("      ", 0) == 0;)
    out += line + "\n";
  return out;
}

// The tool must never leave ZAN_GT_ROOT pointing at a removed folder for the next test.
class tool : public ::testing::Test {
 protected:
  zangt::sim::DeviceRoot scratch_;
  const std::string &dir() const { return scratch_.path(); }
};

inline std::string scaleCatalog() {
  return catalog(
      "<AnimTriggerApps><AppAttributes PackageName=\"com.a\" ActivityName=\"com.a.B\" "
      "WindowAnimationScale=\"nan\" TransitionAnimationScale=\"-0\" "
      "AnimatorDurationScale=\"1e40\"/></AnimTriggerApps>\n"
      "<GameTriggerApps><AppAttributes PackageName=\"com.example.racer\" "
      "VersionCode=\"412\"/></GameTriggerApps>\n"
      "<GameColocateApps><AppAttributes PackageName=\"com.a\"/></GameColocateApps>\n");
}

inline Json::Value parseJson(const std::string &text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      << errors << text;
  return value;
}

}  // namespace zangt::testing
