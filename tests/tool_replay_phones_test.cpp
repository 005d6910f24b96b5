// zan-gt replay --events on the logs of phones the reader's common case is not: a release
// before Android 4.2, a renderer's and a shared process's starts, a log whose clock goes
// back, the long and descriptive forms. The reader's own cases are in
// replay_event_layouts_test; the fixtures are tests/events.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/tool_fixture.h"

namespace {

using namespace zangt::testing;

const std::string kEvents = std::string(ZAN_GT_SOURCE_DIR) + "/tests/events/";

// The comments just above the event whose text starts with `event`: what the log says of it.
std::string above(const std::string &timeline, const std::string &event) {
  size_t at = timeline.find("  " + event);
  if (at == std::string::npos) return "(no event " + event + ")";
  std::string out;
  size_t end = timeline.rfind('\n', at);
  while (end != std::string::npos && end > 0) {
    size_t begin = timeline.rfind('\n', end - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string line = timeline.substr(begin, end - begin);
    if (line.rfind("      # ", 0) != 0) break;
    out = line + "\n" + out;
    if (begin == 0) break;
    end = begin - 1;
  }
  return out;
}

bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// A phone before Android 4.2: the game's start applies its profile, its process starts with
// the log's pid under its package, and the header says which layout the log has.
TEST_F(tool, Phones_BeforeUsersCapturePlaysItsCalls) {
  writeFile(dir() + "/game.xml",
            catalog("<GameTriggerApps><AppAttributes PackageName=\"com.example.racer\"/>"
                    "</GameTriggerApps>\n<GameColocateApps><AppAttributes "
                    "PackageName=\"com.example.racer\"/></GameColocateApps>\n"));
  ToolRun run = runTool("replay --events " + kEvents + "before-4.2.txt --catalog game.xml", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.out,
                  "tool: 8 calls in the activity manager's layout before Android 4.2, "
                  "which names no user (each is user 0's)\n"))
      << run.out;
  EXPECT_TRUE(has(run.out, "tool: no stop in the log: releases before Android 7 log none"));
  EXPECT_FALSE(has(run.out, "could not be read")) << run.out;
  EXPECT_TRUE(has(under(run.out, "start com.example.racer/com.example.racer.RaceActivity/0"),
                  "perf   perf_lock_use_profile(0, 1) = 1001  (apply profile 1)"))
      << run.out;
  const std::string event =
      "process-start com.example.racer task 2518  # log line 4, 01-14 18:02:11.320, "
      "am_proc_start, pid 2518, uid 10059, activity com.example.racer/.RaceActivity\n";
  std::string start = under(run.out, event);
  EXPECT_TRUE(has(start, "laid out proc/2518 with 1 thread")) << start;
  EXPECT_TRUE(has(start, "sched_group_id <- ")) << start;
  // The calls after the launch: the game's pause, the launcher's resume, the game's again.
  for (const char *call : {"pause com.example.racer/com.example.racer.RaceActivity/0  # log line 8",
                           "resume com.example.launcher/com.example.launcher2.Launcher/0  # log "
                           "line 9",
                           "resume com.example.racer/com.example.racer.RaceActivity/0  # log "
                           "line 10"}) {
    EXPECT_TRUE(has(run.out, call)) << call;
  }
}

// A start whose version code was assumed says when its outcome rests on that guess: a list
// holds the game for some versions only. A version given, or an entry for every version, leaves
// nothing resting on it.
TEST_F(tool, Phones_OutcomeOnAnAssumedVersionIsSaid) {
  const std::string remark =
      "tool   the outcome rests on the version code, 0 assumed: GameTriggerApps lists "
      "com.example.racer/com.example.racer.RaceActivity only for version";
  struct Row {
    const char *name;
    std::string entries;
    std::string options;
    std::string said;  // after the remark's text, or "" for none
  };
  const std::vector<Row> rows = {
      {"another version", "<AppAttributes PackageName=\"com.example.racer\" VersionCode=\"1008\"/>",
       "", " 1008 (--version-code com.example.racer=N gives the installed one)\n"},
      {"the assumed one", "<AppAttributes PackageName=\"com.example.racer\" VersionCode=\"0\"/>",
       "", " 0 (assumed) (--version-code com.example.racer=N gives the installed one)\n"},
      {"given", "<AppAttributes PackageName=\"com.example.racer\" VersionCode=\"1008\"/>",
       "--version-code com.example.racer=1008", ""},
      {"every version",
       "<AppAttributes PackageName=\"com.example.racer\" VersionCode=\"1008\"/>"
       "<AppAttributes PackageName=\"com.example.racer\"/>",
       "", ""},
      {"another activity",
       "<AppAttributes PackageName=\"com.example.racer\" ActivityName=\"com.example.racer.Menu\" "
       "VersionCode=\"1008\"/>",
       "", ""},
  };
  for (const Row &row : rows) {
    writeFile(dir() + "/game.xml",
              catalog("<GameTriggerApps>" + row.entries + "</GameTriggerApps>\n"));
    ToolRun run = runTool("replay --events " + kEvents + "before-4.2.txt --catalog game.xml " +
                              row.options + " --only tool",
                          dir());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string start = under(run.out, "start com.example.racer/com.example.racer.RaceActivity/");
    EXPECT_EQ(has(start, remark), !row.said.empty()) << row.name << "\n" << start;
    if (!row.said.empty()) {
      EXPECT_TRUE(has(start, remark + row.said)) << row.name << "\n" << start;
    }
  }
}

// A renderer started for an app is named for the engine's package: by default the library is
// given that, and the event names the app; with --process-package component the library is
// given the app, whose colocation then reaches the renderer.
TEST_F(tool, Phones_ProcessStartsNameTheirComponentsPackage) {
  writeFile(dir() + "/app.xml", catalog("<GameColocateApps><AppAttributes "
                                        "PackageName=\"com.example.wordcard\"/>"
                                        "</GameColocateApps>\n"));
  const std::string renderer =
      "  # log line 5, 12-02 20:14:03.512, am_proc_start, pid 8177 "
      "(com.example.webview:sandboxed_process0:org.example.web.RendererService0:0), uid 99070 "
      "(isolated), webview_service com.example.wordcard/org.example.web.RendererService0:0\n";
  struct Row {
    const char *option;
    std::string event;  // the renderer's
    std::string given;  // the line on which package the library was given
    bool colocated;
  };
  const std::vector<Row> rows = {
      {"", "process-start com.example.webview task 8177" + renderer,
       "      # the component's package is com.example.wordcard, not com.example.webview, "
       "which the library is given (--process-package component gives it the component's)\n",
       false},
      {"--process-package component", "process-start com.example.wordcard task 8177" + renderer,
       "      # the library is given the component's package com.example.wordcard, not "
       "com.example.webview from the process name (--process-package component)\n",
       true},
  };
  for (const Row &row : rows) {
    ToolRun run = runTool(
        "replay --events " + kEvents + "renderer.txt --catalog app.xml " + row.option, dir());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(above(run.out, row.event), row.given) << run.out;
    std::string lines = under(run.out, row.event);
    EXPECT_EQ(has(lines, "sched_group_id <- "), row.colocated) << lines;
    EXPECT_EQ(has(run.out, "tool: process starts give the library the package of the component"),
              row.colocated)
        << run.out;
  }
  // In JSON the event of each process start carries what it stands for.
  ToolRun json = runTool("replay --events " + kEvents + "renderer.txt --format json", dir());
  ASSERT_EQ(json.status, 0) << json.err;
  std::istringstream in(json.out);
  std::vector<std::string> isolated;
  for (std::string line; std::getline(in, line);) {
    Json::Value process = parseJson(line)["fields"]["process"];
    if (process.isObject() && process["isolated"].asBool()) {
      isolated.push_back(process["componentPackage"].asString() + " " +
                         std::to_string(process["uid"].asInt()));
    }
  }
  EXPECT_EQ(isolated,
            (std::vector<std::string>{"com.example.wordcard 99070", "com.example.browser 99071"}));
  for (const char *wrong : {"--process-package app", "--process-package"}) {
    ToolRun usage =
        runTool("replay --events " + kEvents + "renderer.txt " + std::string(wrong), dir());
    EXPECT_EQ(usage.status, 64) << wrong;
  }
  EXPECT_EQ(runTool("replay --process-package component s.replay", dir()).status, 64);
}

// A log pasted grouped by tag goes back in time: each place is named at its call and in the
// header, and the trace never runs backwards.
TEST_F(tool, Phones_ClockGoingBackIsNamed) {
  ToolRun run =
      runTool("replay --events " + kEvents + "clock-back.txt --only perf --trace t.json", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.out,
                  "  pause com.example.launcher/com.example.launcher.Home/0  # log line 4, "
                  "12-25 21:24:00.000 (the clock goes back here from 12-25 21:31:05.000), "
                  "wm_pause_activity"))
      << run.out;
  EXPECT_TRUE(has(run.out,
                  "tool: the log's clock goes back at 2 calls: line 4 (12-25 "
                  "21:31:05.000 to 12-25 21:24:00.000), line 7 (12-25 21:27:45.500 to "
                  "12-25 21:22:10.000)"))
      << run.out;
  Json::Value trace = parseJson(readFile(dir() + "/t.json"));
  std::vector<int64_t> starts;
  for (const Json::Value &event : trace["traceEvents"]) {
    if (event["ph"] == "X" && has(event["name"].asString(), "# log line"))
      starts.push_back(event["ts"].asInt64());
  }
  ASSERT_EQ(starts.size(), 7u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i], starts[i - 1]) << i;
  // The four minutes after the step back are four minutes in the trace too.
  EXPECT_GE(starts[5] - starts[3], (3 * 60 + 45) * int64_t{1000000});
}

// The long and descriptive forms are the same session as their threadtime form.
TEST_F(tool, Phones_LongAndDescriptiveFormsPlayTheirThreadtimeCalls) {
  auto calls = [&](const std::string &name) {
    ToolRun run = runTool("replay --events " + kEvents + name + " --print-script", dir());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string events;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#' || line.rfind("set ", 0) == 0) continue;
      events += line.substr(0, line.find("  # log line")) + "\n";
    }
    return events;
  };
  std::string threadtime = calls("puzzle-threadtime.txt");
  EXPECT_EQ(std::count(threadtime.begin(), threadtime.end(), '\n'), 8) << threadtime;
  EXPECT_EQ(calls("puzzle-long.txt"), threadtime);
  EXPECT_EQ(calls("puzzle-descriptive.txt"), threadtime);
}

}  // namespace
