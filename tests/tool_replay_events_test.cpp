// zan-gt replay --events end to end: a capture or a bug report played as the system process's
// session, compared across two catalogs, written as a script; and what bad input does. The reader's
// own cases (line forms, sections, malformed lines) are in replay_event_log_test.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/tool_fixture.h"
#include "testing/zip_fixture.h"

namespace {

using namespace zangt::testing;

// A game launched from the launcher, in logcat's default form: its process, its activity
// created and brought up, the launcher paused and stopped.
const std::string kLaunch = lines({
    "--------- beginning of events",
    "12-25 09:56:07.512  1810  1850 I am_proc_start: "
    "[0,4242,10123,com.example.game,top-activity,{com.example.game/.MainActivity}]",
    "12-25 09:56:07.674  1810  3428 I wm_create_activity: "
    "[0,231348670,100,com.example.game/.MainActivity,android.intent.action.MAIN,NULL,NULL,"
    "270532608]",
    "12-25 09:56:07.690  1810  3428 I wm_restart_activity: "
    "[0,231348670,100,com.example.game/.MainActivity]",
    "12-25 09:56:07.702  1810  3428 I wm_pause_activity: "
    "[0,99,com.example.launcher/.Home,userLeaving=true,pauseBackTasks]",
    "12-25 09:56:08.100  1810  3428 I wm_stop_activity: [0,99,com.example.launcher/.Home]",
});

std::string gameCatalog(const std::string &version) {
  std::string attribute = version.empty() ? "" : " VersionCode=\"" + version + "\"";
  return catalog("<GameTriggerApps><AppAttributes PackageName=\"com.example.game\"" + attribute +
                 "/></GameTriggerApps>");
}

// A bug report's text: the device's properties, its events, the package manager's dump.
const std::string kBugReport = lines({
    "== dumpstate: 2023-12-25 10:00:00",
    "------ SYSTEM PROPERTIES (getprop) ------",
    "[debug.enable.gamed]: [0]",
    "[ro.vendor.extension_library]: [libperflock-device.so]",
    "[sys.games.gt.prof]: [7]",
    "[persist.debug.gtlogs_enable]: [1]",
    "------ 0.031s was the duration of 'SYSTEM PROPERTIES' ------",
    "------ EVENT LOG (logcat -b events -v threadtime -v printable -v uid -d *:v) ------",
    "12-25 09:56:05.100  1000  1810  3428 I wm_create_activity: "
    "[0,231348670,100,com.example.game/.MainActivity,android.intent.action.MAIN,NULL,NULL,0]",
    "12-25 09:56:05.180  1000  1810  1850 I am_proc_start: "
    "[0,4242,10123,com.example.game,top-activity,{com.example.game/.MainActivity}]",
    "12-25 09:56:05.300  1000  1810  3428 I wm_resume_activity: [0,5,100,com.example.notes/.Edit]",
    "------ 0.2s was the duration of 'EVENT LOG' ------",
    "------ DUMPSYS (/system/bin/dumpsys) ------",
    "DUMP OF SERVICE package:",
    "Packages:",
    "  Package [com.example.game] (5e2b1a3):",
    "    versionCode=412 minSdk=24 targetSdk=33",
});

struct LaunchForm {
  const char *name;
  const char *time;  // the time of the game's start, as the form writes it
  std::string (*rewrite)(const std::string &);
};

class tool_replay_events_forms : public tool, public ::testing::WithParamInterface<LaunchForm> {};

// The launch played against a catalog that lists the game: the profile is applied at the
// start, which names its log line and time; the process start plays the log's pid.
TEST_P(tool_replay_events_forms, Events_LaunchAppliesTheProfileAtItsLogTime) {
  writeFile(dir() + "/launch.txt", GetParam().rewrite(kLaunch));
  writeFile(dir() + "/game.xml", gameCatalog(""));
  ToolRun run = runTool("replay --events launch.txt --catalog game.xml --only perf,tool", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string start =
      std::string("start com.example.game/com.example.game.MainActivity/0  # log line 3, ") +
      GetParam().time + ", wm_create_activity, no version code for com.example.game: 0 assumed";
  EXPECT_EQ(under(run.out, start),
            "      perf   perf_lock_use_profile(0, 1) = 1001  (apply profile 1)\n")
      << run.out;
  // No process is spawned: the log's pid has its folders laid out for the call.
  EXPECT_NE(run.out.find("      tool   laid out proc/4242 with 1 thread: 4242 (no process "
                         "spawned)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("tool: sys.games.gt.prof=1 (assumed: the log lists no properties)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("tool: no version code for com.example.game, com.example.launcher: each "
                         "such call is marked\n"),
            std::string::npos)
      << run.out;

  // In JSON every line under a call names the log's line and time.
  ToolRun json =
      runTool("replay --events launch.txt --catalog game.xml --only perf --format json", dir());
  ASSERT_EQ(json.status, 0) << json.err;
  std::istringstream in(json.out);
  int applied = 0;
  for (std::string line; std::getline(in, line);) {
    Json::Value object = parseJson(line);
    if (object["kind"] != "perf" || object["fields"]["note"] != "apply profile 1") continue;
    ++applied;
    EXPECT_EQ(object["logLine"], 3);
    EXPECT_EQ(object["logTime"], GetParam().time);
    EXPECT_EQ(object["versionAssumed"], true);
  }
  EXPECT_EQ(applied, 1);
}

INSTANTIATE_TEST_SUITE_P(
    tool, tool_replay_events_forms,
    ::testing::Values(LaunchForm{"threadtime", "12-25 09:56:07.674",
                                 [](const std::string &text) { return text; }},
                      // -v time: `P/tag(pid): ` after the time.
                      LaunchForm{"time", "12-25 09:56:07.674",
                                 [](const std::string &text) {
                                   return std::regex_replace(text,
                                                             std::regex("  1810  \\d+ I (\\w+): "),
                                                             " I/$1( 1810): ");
                                 }},
                      // -v uid -v year: the uid before the pid.
                      LaunchForm{"uid_year", "2023-12-25 09:56:07.674",
                                 [](const std::string &text) {
                                   return std::regex_replace(
                                       text, std::regex("(\\d\\d-\\d\\d \\S+)  1810"),
                                       "2023-$1  1000  1810");
                                 }}),
    [](const ::testing::TestParamInfo<LaunchForm> &info) { return std::string(info.param.name); });

// The same session against a catalog that narrows the game to another version: the profile is
// no longer applied, and nothing else changes.
TEST_F(tool, Events_CompareShowsWhatTheCatalogChangeChanges) {
  writeFile(dir() + "/launch.txt", kLaunch);
  writeFile(dir() + "/old.xml", gameCatalog(""));
  writeFile(dir() + "/new.xml", gameCatalog("500"));
  ToolRun run = runTool(
      "replay --events launch.txt --catalog old.xml --version-code com.example.game=412 "
      "--compare new.xml",
      dir());
  EXPECT_EQ(run.status, 1) << run.err;
  size_t body = run.out.find("\n\n");
  ASSERT_NE(body, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "compare of the events in launch.txt: old.xml (-), then new.xml (+)");
  EXPECT_EQ(run.out.substr(body + 2),
            "  10  start com.example.game/com.example.game.MainActivity/412  # log line 3, 12-25 "
            "09:56:07.674, wm_create_activity\n"
            "      - perf   perf_lock_use_profile(0, 1) = 1001  (apply profile 1)\n"
            "\n"
            "1 call changes\n");

  // The narrowed version is the device's: nothing changes.
  ToolRun same = runTool(
      "replay --events launch.txt --catalog old.xml --version-code com.example.game=500 "
      "--compare new.xml",
      dir());
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out.substr(same.out.find("\n\n") + 2), "\nno call changes\n");

  // JSON: the event and the effect with its side, each naming the log line.
  ToolRun json = runTool(
      "replay --events launch.txt --catalog old.xml --compare new.xml --format json", dir());
  EXPECT_EQ(json.status, 1);
  std::istringstream in(json.out);
  std::vector<Json::Value> objects;
  for (std::string line; std::getline(in, line);) objects.push_back(parseJson(line));
  ASSERT_EQ(objects.size(), 2u) << json.out;
  EXPECT_EQ(objects[0]["kind"], "event");
  EXPECT_EQ(objects[1]["side"], "old");
  EXPECT_EQ(objects[1]["logTime"], "12-25 09:56:07.674");
}

// A bug report's properties and version codes are the session's, each named in the header; the
// device's performance-lock library is the recording stub under its name, gone afterwards.
TEST_F(tool, Events_BugReportPropertiesAndVersionCodes) {
  writeFile(dir() + "/bugreport.txt", kBugReport);
  writeFile(dir() + "/game.xml", gameCatalog("412"));
  const std::string tmp = dir() + "/tmp";
  mkdir(tmp.c_str(), 0755);
  const char *previous = getenv("TMPDIR");
  std::string saved = previous ? previous : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  ToolRun run = runTool("replay --events bugreport.txt --catalog game.xml --only perf", dir());
  ToolRun set = runTool(
      "replay --events bugreport.txt --catalog game.xml --only perf --set sys.games.gt.prof=3",
      dir());
  previous ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(namesIn(tmp), std::vector<std::string>()) << "the stand-in folder is removed";
  EXPECT_EQ(run.out.substr(0, run.out.find("\n\n") + 1),
            lines({"replay of the events in bugreport.txt on an empty device root",
                   "tool: persist.debug.gtlogs_enable=1 (the device's, log line 6)",
                   "tool: debug.enable.gamed=0 (the device's, log line 3)",
                   "tool: ro.vendor.extension_library=libperflock-device.so (the device's, log "
                   "line 4): the recording stub stands in under that name",
                   "tool: sys.games.gt.prof=7 (the device's, log line 5)",
                   "tool: sched.colocate.enable unset (the device's: not among its system "
                   "properties)",
                   "tool: no game daemon",
                   "tool: version codes: 1 call from the package dump, 0 from --version-code, 1 "
                   "assumed",
                   "tool: no version code for com.example.notes: each such call is marked"}));
  // The stub, bound under the device's name, records the profile the device's number names.
  EXPECT_EQ(under(run.out, "init"),
            "      perf   load  (the performance-lock library was loaded)\n");
  EXPECT_EQ(under(run.out, "start com.example.game/com.example.game.MainActivity/412"),
            "      perf   perf_lock_use_profile(0, 7) = 1001  (apply profile 7)\n");
  EXPECT_NE(run.out.find("resume com.example.notes/com.example.notes.Edit/0  # log line 11, 12-25 "
                         "09:56:05.300, wm_resume_activity, no version code for "
                         "com.example.notes: 0 assumed\n"),
            std::string::npos)
      << run.out;

  // Its script names the device's library too, and binds the stub under that name when played.
  ToolRun script = runTool("replay --events bugreport.txt --print-script", dir());
  writeFile(dir() + "/b.replay", script.out);
  for (const char *folder : {"/device", "/device/system", "/device/system/etc"})
    mkdir((dir() + folder).c_str(), 0755);
  writeFile(dir() + "/device/system/etc/whitelistedapps.xml", gameCatalog("412"));
  ToolRun played = runTool("replay --root device --only perf b.replay", dir());
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(played.out.substr(played.out.find("\n\n")), run.out.substr(run.out.find("\n\n")));

  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_NE(set.out.find("tool: sys.games.gt.prof=3 (set on the command line)\n"),
            std::string::npos);
  EXPECT_NE(set.out.find("(apply profile 3)"), std::string::npos) << set.out;
}

// The trace of a bug report runs on the report's clock: it opens at the first call's log time,
// and a call the play has not overtaken is at its own.
TEST_F(tool, Events_TraceOfABugReportOpensWithItsTimestamps) {
  writeFile(dir() + "/bugreport.txt", kBugReport);
  ToolRun run = runTool("replay --events bugreport.txt --trace t.json", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  Json::Value trace = parseJson(readFile(dir() + "/t.json"));
  std::vector<Json::Value> slices;
  for (const Json::Value &event : trace["traceEvents"]) {
    if (event["ph"] == "X") slices.push_back(event);
  }
  ASSERT_FALSE(slices.empty());
  // 1970-12-25, day 358 of the year: logcat's default form writes no year.
  auto micros = [](int64_t seconds, int64_t fraction) {
    return (358 * 86400 + 9 * 3600 + 56 * 60 + seconds) * 1000000 + fraction;
  };
  EXPECT_EQ(slices[0]["ts"].asInt64(), micros(5, 100000)) << slices[0].toStyledString();
  std::map<std::string, int64_t> callAt;
  for (const Json::Value &slice : slices) {
    callAt[slice["name"].asString().substr(0, slice["name"].asString().find(' '))] =
        slice["ts"].asInt64();
  }
  EXPECT_GE(callAt["start"], micros(5, 100000));
  EXPECT_EQ(callAt["process-start"], micros(5, 180000));
  EXPECT_EQ(callAt["resume"], micros(5, 300000));
}

// The derived session is the script one would write by hand, and plays as that script does.
TEST_F(tool, Events_PrintScriptIsTheHandWrittenSession) {
  writeFile(dir() + "/launch.txt", kLaunch);
  ToolRun run = runTool(
      "replay --events launch.txt --print-script --version-code com.example.game=412 "
      "--default-version-code 9",
      dir());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string defaults = "  # replay's default: the log lists no properties\n";
  EXPECT_EQ(run.out,
            "# The host's calls in launch.txt: 5 from 6 lines.\n"
            "# No version code for com.example.launcher: each such call is marked.\n"
            "set debug.enable.gamed \"\"" +
                defaults + "set persist.debug.gtlogs_enable 1" + defaults +
                "set ro.vendor.extension_library libperflock-stub.so  # replay's default, the "
                "recording stub: the log lists no properties\n"
                "set sched.colocate.enable \"\"" +
                defaults +
                "set sys.games.gt.prof 1  # assumed: the log lists no properties\n"
                "init\n"
                "process-start com.example.game task 4242  # log line 2, 12-25 09:56:07.512, "
                "am_proc_start, pid 4242, uid 10123, top-activity com.example.game/.MainActivity\n"
                "start com.example.game/com.example.game.MainActivity/412  # log line 3, 12-25 "
                "09:56:07.674, wm_create_activity\n"
                "resume com.example.game/com.example.game.MainActivity/412  # log line 4, 12-25 "
                "09:56:07.690, wm_restart_activity\n"
                "pause com.example.launcher/com.example.launcher.Home/9  # log line 5, 12-25 "
                "09:56:07.702, wm_pause_activity, no version code for com.example.launcher: 9 "
                "assumed\n"
                "stop com.example.launcher/com.example.launcher.Home/9  # log line 6, 12-25 "
                "09:56:08.100, wm_stop_activity, no version code for com.example.launcher: 9 "
                "assumed\n");

  // Played as a script it gives the events' timeline, the header and the pids aside.
  writeFile(dir() + "/session.replay", run.out);
  writeFile(dir() + "/game.xml", gameCatalog("412"));
  mkdir((dir() + "/device").c_str(), 0755);
  mkdir((dir() + "/device/system").c_str(), 0755);
  mkdir((dir() + "/device/system/etc").c_str(), 0755);
  writeFile(dir() + "/device/system/etc/whitelistedapps.xml", gameCatalog("412"));
  ToolRun script = runTool("replay --root device session.replay", dir());
  ToolRun events = runTool(
      "replay --events launch.txt --catalog game.xml --version-code com.example.game=412 "
      "--default-version-code 9",
      dir());
  ASSERT_EQ(script.status, 0) << script.err;
  ASSERT_EQ(events.status, 0) << events.err;
  auto body = [](const std::string &out) {
    std::string timeline = out.substr(out.find("\n\n") + 2);
    return std::regex_replace(timeline, std::regex("\\b\\d{3,}\\b"), "N");
  };
  EXPECT_EQ(body(script.out), body(events.out));
}

class tool_replay_events_zip : public tool {
 protected:
  void zip(const std::string &name, const std::map<std::string, std::string> &entries) {
    writeZip(dir() + "/" + name, {entries.begin(), entries.end()});
  }
};

// Input replay cannot play says so and exits 2; malformed lines of the known tags are counted
// and named, and the rest is played.
TEST_F(tool_replay_events_zip, Events_BadInput) {
  zip("report.zip", {{"notes.txt", kBugReport}, {"FS/data/x", "y"}});
  zip("good.zip", {{"bugreport-device-2023.txt", kBugReport}});
  writeFile(dir() + "/main.txt", lines({"12-25 09:56:07.512  1810  1850 I am_wtf: [0,1]",
                                        "--------- beginning of main"}));
  writeFile(dir() + "/odd.txt", kLaunch + lines({"12-25 10:00:00.000  1810  3428 I "
                                                 "wm_create_activity: no fields",
                                                 "12-25 10:00:00.001  1810  3428 I "
                                                 "wm_stop_activity: [x,1,com.a/.B]"}));
  struct Row {
    const char *arguments;
    int status;
    std::string err;
  };
  for (const Row &row : {
           Row{"--events report.zip", 2,
               "zan-gt replay: --events report.zip: a zip without a main text entry (no "
               "main_entry.txt, no bugreport*.txt)\n"},
           Row{"--events main.txt", 2,
               "zan-gt replay: --events main.txt: none of the tags the host's calls are read "
               "from (am_proc_start, wm_create_activity, wm_pause_activity, "
               "wm_relaunch_resume_activity, wm_restart_activity, wm_resume_activity, "
               "wm_stop_activity, or their am_ names): nothing to play\n"},
           Row{"--events missing.txt", 2, "zan-gt replay: --events missing.txt: no such file\n"},
           Row{"--events good.zip --only perf", 0, ""},
           Row{"--events odd.txt --only perf", 0, ""},
       }) {
    ToolRun run = runTool(std::string("replay ") + row.arguments, dir());
    EXPECT_EQ(run.status, row.status) << row.arguments << run.out;
    EXPECT_EQ(run.err, row.err) << row.arguments;
    if (row.status == 2) {
      EXPECT_EQ(run.out, "") << row.arguments;
    }
  }
  ToolRun good = runTool("replay --events good.zip --only perf", dir());
  EXPECT_EQ(good.out.substr(0, good.out.find('\n')),
            "replay of the events in good.zip (bugreport-device-2023.txt) on an empty device root");
  ToolRun odd = runTool("replay --events odd.txt --only perf", dir());
  EXPECT_NE(odd.out.find("tool: 2 lines of the known tags could not be read: line 7 "
                         "wm_create_activity, no [...] list of fields; line 8 wm_stop_activity, "
                         "user 'x' is not an integer\n"),
            std::string::npos)
      << odd.out;
  EXPECT_NE(odd.out.find("wm_stop_activity, no version code"), std::string::npos);

  // The command line: the session's options need --events, and name what is wrong.
  for (const char *usage :
       {"replay --catalog c.xml s.replay", "replay --events odd.txt s.replay",
        "replay --events odd.txt --set sys.games.gt.porf=1",
        "replay --events odd.txt --version-code com.a=x", "replay --events odd.txt --set x",
        "replay --events odd.txt --compare c.xml --trace t.json"}) {
    ToolRun run = runTool(usage, dir());
    EXPECT_EQ(run.status, 64) << usage;
    EXPECT_EQ(run.out, "") << usage;
  }
  ToolRun hint = runTool("replay --events odd.txt --set sys.games.gt.porf=1", dir());
  EXPECT_EQ(hint.err.substr(0, hint.err.find('\n')),
            "zan-gt replay: --set: 'sys.games.gt.porf' is not a property the library reads (did "
            "you mean 'sys.games.gt.prof'?)");
}

// What sends nothing says so, each under --only of its own kind: a notice in gamed mode that is
// refused, lost or not reported, and a network check with no performance-lock library bound.
TEST_F(tool, Replay_WhatSendsNothingSaysSo) {
  writeFile(dir() + "/s.replay",
            lines({"set debug.enable.gamed 1", "daemon up", "init", "start com.a/com.a.B/1",
                   "stop com.b/com.b.C/1", "resume nopackage", "daemon down", "resume com.a/B/1",
                   "deinit", "set debug.enable.gamed 0", "set ro.vendor.extension_library \"\"",
                   "init", "network com.a"}));
  ToolRun run = runTool("replay --only gamed,net s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(under(run.out, "stop com.b/com.b.C/1"),
            "      gamed  no message: refused (a STOP for a package other than the one sent "
            "last)\n");
  EXPECT_EQ(under(run.out, "resume nopackage"),
            "      gamed  no message: not reported (the string has no '/': no package to name)\n");
  EXPECT_EQ(under(run.out, "resume com.a/B/1"),
            "      gamed  no message: lost (nothing listens at dev/socket/gamed)\n");
  EXPECT_EQ(under(run.out, "network com.a"),
            "      net    no request: no performance-lock library is bound; returned lock handle "
            "0\n");
}

}  // namespace
