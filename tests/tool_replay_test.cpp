// zan-gt replay end to end: the example session against its golden timeline, and what replay
// does with bad scripts, roots and processes. The script parser's cases run in-process.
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
#include <json/writer.h>

#include "testing/tool_fixture.h"

namespace {

using namespace zangt::testing;

// Pids and thread ids of the spawned processes change from run to run.
std::string normalise(const std::string &timeline) {
  std::string out;
  const std::regex spawned("spawned process (\\d+) with \\d+ threads:((?: \\d+)+)");
  std::map<std::string, std::string> names;
  int process = 0;
  for (std::sregex_iterator it(timeline.begin(), timeline.end(), spawned), end; it != end; ++it) {
    std::string p = "P" + std::to_string(++process);
    names[(*it)[1]] = p;
    std::istringstream tids((*it)[2]);
    int thread = 0;
    for (std::string tid; tids >> tid;) {
      if (!names.count(tid))
        names[tid] = p + "T" + std::to_string(++thread);
      else
        ++thread;
    }
  }
  // Only the lines that name them: a pid may equal a lock handle elsewhere in the timeline.
  std::istringstream in(timeline);
  out.clear();
  for (std::string line; std::getline(in, line);) {
    if (line.find("spawned process") != std::string::npos || line.rfind("      proc   ", 0) == 0) {
      for (const auto &[number, name] : names) {
        line = std::regex_replace(line, std::regex("\\b" + number + "\\b"), name);
      }
    }
    out += line + "\n";
  }
  return out;
}

TEST_F(tool, Replay_ExampleSessionMatchesGolden) {
  ToolRun run = runTool("replay --root examples/device examples/device/session.replay",
                        ZAN_GT_SOURCE_DIR, dir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string golden = std::string(ZAN_GT_SOURCE_DIR) + "/tests/golden/session.replay.out";
  std::string actual = normalise(run.out);
  if (getenv("ZAN_GT_UPDATE_GOLDEN")) writeFile(golden, actual);
  EXPECT_EQ(actual, readFile(golden)) << "set ZAN_GT_UPDATE_GOLDEN=1 to rewrite " << golden;
  EXPECT_EQ(run.out.find('\033'), std::string::npos) << "colour on a pipe";
}

// The trace of the example session: the shape every viewer needs, and the spans and instants
// the timeline holds. The text on stdout stays the golden one.
TEST_F(tool, Replay_TraceOfTheExampleSession) {
  ToolRun run = runTool(
      "replay --root examples/device --trace '" + dir() + "/t.json' examples/device/session.replay",
      ZAN_GT_SOURCE_DIR, dir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(normalise(run.out),
            readFile(std::string(ZAN_GT_SOURCE_DIR) + "/tests/golden/session.replay.out"));
  Json::Value trace = parseJson(readFile(dir() + "/t.json"));
  ASSERT_TRUE(trace["traceEvents"].isArray());
  EXPECT_TRUE(trace["displayTimeUnit"].isString());
  std::map<std::string, int> trackOf;  // a track's name -> its tid
  std::map<std::string, int> phases;
  for (const Json::Value &event : trace["traceEvents"]) {
    EXPECT_TRUE(event["name"].isString() && event["ph"].isString() && event["ts"].isInt64() &&
                event["pid"].isInt() && event["tid"].isInt())
        << event.toStyledString();
    ++phases[event["ph"].asString()];
    if (event["name"] == "thread_name")
      trackOf[event["args"]["name"].asString()] = event["tid"].asInt();
  }
  ASSERT_TRUE(trackOf.count("game daemon") && trackOf.count("performance profile"));
  // One slice per script line that is an event, with its line number; a span per profile.
  std::string script = readFile(std::string(ZAN_GT_SOURCE_DIR) + "/examples/device/session.replay");
  std::map<int, Json::Value> slices;
  std::vector<Json::Value> profile, daemon;
  for (const Json::Value &event : trace["traceEvents"]) {
    if (event["ph"] == "X" && event["tid"] == 1) slices[event["args"]["line"].asInt()] = event;
    if (event["tid"] == trackOf["performance profile"] && event["ph"] != "M")
      profile.push_back(event);
    if (event["tid"] == trackOf["game daemon"] && event["ph"] == "i" &&
        event["args"]["sent"] != false)
      daemon.push_back(event);
  }
  std::istringstream lines(script);
  int number = 0, events = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    ++events;
    ASSERT_TRUE(slices.count(number)) << number;
    EXPECT_EQ(slices[number]["name"], line);
  }
  EXPECT_EQ(slices.size(), static_cast<size_t>(events));
  // Applied at the first start (line 9), removed at the unlisted start (line 19).
  ASSERT_EQ(profile.size(), 2u);
  EXPECT_EQ(profile[0]["ph"], "B");
  EXPECT_EQ(profile[0]["args"]["profile"], 7);
  EXPECT_EQ(profile[0]["args"]["handle"], 1001);
  EXPECT_EQ(profile[1]["ph"], "E");
  for (auto [event, line] : {std::pair{profile[0], 9}, std::pair{profile[1], 19}}) {
    int64_t at = event["ts"].asInt64(), start = slices[line]["ts"].asInt64();
    EXPECT_TRUE(at >= start && at <= start + slices[line]["dur"].asInt64()) << line;
  }
  // One instant per message the daemon received: START, PAUSE, RESUME.
  ASSERT_EQ(daemon.size(), 3u);
  EXPECT_EQ(daemon[0]["args"]["state"], "START");
  EXPECT_EQ(daemon[1]["args"]["state"], "PAUSE");
  EXPECT_EQ(daemon[2]["args"]["state"], "RESUME");
  int64_t last = 0;
  for (const Json::Value &event : daemon) {
    EXPECT_GT(event["ts"].asInt64(), last) << "in the order they came";
    last = event["ts"].asInt64();
  }

  // Refused before anything is played.
  writeFile(dir() + "/s.replay", "init\n");
  ToolRun unwritable = runTool("replay --trace /nonexistent/t.json s.replay", dir());
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.out, "");
  EXPECT_EQ(
      unwritable.err,
      "zan-gt replay: --trace /nonexistent/t.json: cannot write: No such file or directory\n");

  // The trace gets the mode a new file gets, as if written in place.
  mode_t mask = umask(0);
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat((dir() + "/t.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  // A session that fails once the trace file was found writable leaves an earlier trace as it
  // was, and nothing beside it.
  const std::string traces = dir() + "/traces";
  mkdir(traces.c_str(), 0755);
  writeFile(traces + "/t.json", "the earlier trace");
  mkdir((dir() + "/device").c_str(), 0755);
  ASSERT_EQ(mkfifo((dir() + "/device/fifo").c_str(), 0644), 0);
  ToolRun refused = runTool("replay --root device --trace traces/t.json s.replay", dir());
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("nothing was played"), std::string::npos) << refused.err;
  EXPECT_EQ(readFile(traces + "/t.json"), "the earlier trace");
  EXPECT_EQ(namesIn(traces), std::vector<std::string>{"t.json"});
}

// --trace leaves what stands at FILE what it is: a device and a FIFO are written in place, a
// symbolic link through (its target replaced, its mode kept), and - is standard output alone.
TEST_F(tool, Replay_TraceLeavesWhatStandsAtFileWhatItIs) {
  writeFile(dir() + "/s.replay", "init\nstart com.a/com.a.B/1\n");
  auto holdsTrace = [](const std::string &text) {
    return parseJson(text)["traceEvents"].size() > 10;
  };

  struct stat before, after;
  ASSERT_EQ(stat("/dev/null", &before), 0);
  ToolRun null = runTool("replay --trace /dev/null s.replay", dir());
  EXPECT_EQ(null.status, 0) << null.err;
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_mode, before.st_mode);

  // The reader is started first; the tool waits for it at the open, as a shell's > would.
  ASSERT_EQ(mkfifo((dir() + "/trace.fifo").c_str(), 0600), 0);
  std::string command = "cd '" + dir() + "' && { cat trace.fifo >got.json & '" + ZAN_GT_TOOL_PATH +
                        "' replay --trace trace.fifo s.replay >/dev/null 2>.stderr; "
                        "status=$?; wait; exit $status; }";
  int status = system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir() + "/.stderr");
  EXPECT_TRUE(holdsTrace(readFile(dir() + "/got.json")));
  ASSERT_EQ(lstat((dir() + "/trace.fifo").c_str(), &after), 0);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));

  const std::string traces = dir() + "/traces";
  mkdir(traces.c_str(), 0755);
  writeFile(traces + "/real.json", "the earlier trace");
  chmod((traces + "/real.json").c_str(), 0604);
  ASSERT_EQ(symlink("traces/real.json", (dir() + "/link.json").c_str()), 0);
  ToolRun linked = runTool("replay --trace link.json s.replay", dir());
  EXPECT_EQ(linked.status, 0) << linked.err;
  ASSERT_EQ(lstat((dir() + "/link.json").c_str(), &after), 0);
  EXPECT_TRUE(S_ISLNK(after.st_mode));
  EXPECT_TRUE(holdsTrace(readFile(traces + "/real.json")));
  ASSERT_EQ(stat((traces + "/real.json").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(namesIn(traces), std::vector<std::string>{"real.json"});

  // A link that leads nowhere yet makes its target; /dev/stdout is written through too.
  ASSERT_EQ(symlink("traces/new.json", (dir() + "/dangling.json").c_str()), 0);
  ToolRun dangling = runTool("replay --trace dangling.json s.replay", dir());
  EXPECT_EQ(dangling.status, 0) << dangling.err;
  EXPECT_TRUE(holdsTrace(readFile(traces + "/new.json")));
  EXPECT_EQ(namesIn(traces), (std::vector<std::string>{"new.json", "real.json"}));
  // On a pipe (the status is cat's: the trace's head is the proof).
  ToolRun piped = runTool("replay --trace /dev/stdout s.replay | cat", dir());
  EXPECT_NE(piped.out.find("{\"displayTimeUnit\": \"ms\", \"traceEvents\": ["), std::string::npos)
      << piped.out;

  ToolRun out = runTool("replay --trace - s.replay", dir());
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_TRUE(holdsTrace(out.out)) << "the trace alone";
}

// --format json: one object per line, the same timeline as the text; --only keeps the events
// and the kinds named.
TEST_F(tool, Replay_JsonLinesOfTheExampleSession) {
  ToolRun text = runTool("replay --root examples/device examples/device/session.replay",
                         ZAN_GT_SOURCE_DIR, dir());
  ToolRun run =
      runTool("replay --root examples/device --format json examples/device/session.replay",
              ZAN_GT_SOURCE_DIR, dir());
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream in(run.out);
  std::vector<Json::Value> objects;
  for (std::string line; std::getline(in, line);) objects.push_back(parseJson(line));
  // The text form rebuilt from the objects is the text form, its blank lines aside.
  std::map<std::string, int> kinds;
  std::string rebuilt, expected;
  for (const Json::Value &object : objects) {
    ASSERT_TRUE(object["kind"].isString() && object["line"].isInt() &&
                object["fields"].isObject() && object["text"].isString());
    std::string kind = object["kind"].asString(), text = object["text"].asString();
    ++kinds[kind];
    char number[16];
    snprintf(number, sizeof number, "%4d  ", object["line"].asInt());
    if (object["line"] == 0) continue;  // the heading
    if (kind == "event") {
      rebuilt += number + text + "\n";
    } else if (kind == "comment") {
      rebuilt += "      " + text + "\n";
    } else {
      if (kind == "nothing") kind = "";
      kind.resize(6, ' ');
      rebuilt += "      " + kind + " " + text + "\n";
    }
  }
  std::istringstream textLines(text.out);
  std::string line;
  for (int heading = 0; heading < 3; ++heading) std::getline(textLines, line);
  while (std::getline(textLines, line)) {
    if (!line.empty()) expected += line + "\n";
  }
  EXPECT_EQ(normalise(rebuilt), normalise(expected));
  // Three messages, and the refused STOP and the lost START that sent none.
  EXPECT_EQ(kinds["gamed"], 5);
  EXPECT_EQ(kinds["flags"], 4);
  const Json::Value *apply = nullptr;
  for (const Json::Value &object : objects) {
    if (object["kind"] == "perf" && object["line"] == 9) apply = &object;
  }
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ((*apply)["fields"]["function"], "perf_lock_use_profile");
  EXPECT_EQ((*apply)["fields"]["arguments"][1], 7);
  EXPECT_EQ((*apply)["fields"]["result"], 1001);

  ToolRun only = runTool(
      "replay --root examples/device --format json --only gamed,flags "
      "examples/device/session.replay",
      ZAN_GT_SOURCE_DIR, dir());
  ASSERT_EQ(only.status, 0) << only.err;
  std::istringstream filtered(only.out);
  std::map<std::string, int> onlyKinds;
  for (std::string line; std::getline(filtered, line);)
    ++onlyKinds[parseJson(line)["kind"].asString()];
  EXPECT_EQ(onlyKinds,
            (std::map<std::string, int>{{"event", kinds["event"]}, {"gamed", 5}, {"flags", 4}}));

  for (const char *wrong : {"--only perf,sound", "--only ''", "--format xml"}) {
    ToolRun usage = runTool(std::string("replay ") + wrong + " s.replay", dir());
    EXPECT_EQ(usage.status, 64) << wrong;
    EXPECT_EQ(usage.out, "") << wrong;
  }
}

// A large catalog's load is one line by default; --verbose shows each of its lines.
TEST_F(tool, Replay_LoaderLinesFold) {
  std::string root = dir() + "/device";
  for (const char *folder : {"", "/system", "/system/etc"}) mkdir((root + folder).c_str(), 0755);
  std::string entries;
  for (int i = 0; i < 100000; ++i) {
    entries += "<AppAttributes PackageName=\"com.a" + std::to_string(i) + "\"/>\n";
  }
  writeFile(root + "/system/etc/whitelistedapps.xml",
            catalog("<GameColocateApps>\n" + entries + "</GameColocateApps>\n"));
  writeFile(dir() + "/s.replay", "init\ndeinit\n");
  ToolRun run = runTool("replay --root device s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("      log    I Parsing the whitelist of GameColocateApps\n"
                         "      log    I 100,000 \xC3\x97 \"Identified pname ...\" (first "
                         "\"Identified pname com.a0 aname NULL vcode NULL in GameColocateApps "
                         "whitelist\", last \"Identified pname com.a99999 aname NULL vcode NULL in "
                         "GameColocateApps whitelist\")\n"),
            std::string::npos)
      << run.out.substr(0, 2000);
  EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), 40);

  ToolRun verbose = runTool("replay --root device --verbose --only log s.replay", dir());
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  size_t identified = 0;
  for (size_t at = 0; (at = verbose.out.find("I Identified pname", at)) != std::string::npos; ++at)
    ++identified;
  EXPECT_EQ(identified, 100000u);

  // A run folds from ten lines on; a line of another kind between two runs keeps them apart.
  for (int count : {9, 10}) {
    std::string few;
    for (int i = 0; i < count; ++i)
      few += "<AppAttributes PackageName=\"p" + std::to_string(i) + "\"/>";
    writeFile(root + "/system/etc/whitelistedapps.xml",
              catalog("<GameColocateApps>" + few + "</GameColocateApps><NetTriggerApps>" + few +
                      "</NetTriggerApps>"));
    ToolRun small = runTool("replay --root device --only log s.replay", dir());
    ASSERT_EQ(small.status, 0) << small.err;
    size_t folds = 0, whole = 0;
    for (size_t at = 0; (at = small.out.find("I Identified pname", at)) != std::string::npos; ++at)
      ++whole;
    for (size_t at = 0;
         (at = small.out.find("I 10 \xC3\x97 \"Identified pname ...\"", at)) != std::string::npos;
         ++at)
      ++folds;
    EXPECT_EQ(whole, count == 9 ? 18u : 0u) << small.out;
    EXPECT_EQ(folds, count == 9 ? 0u : 2u) << small.out;
  }
}

// Colocation switched off: the library does nothing at a process start, and the timeline says
// why instead of blaming a missing task folder.
TEST_F(tool, Replay_ColocationSwitchedOff) {
  std::string root = dir() + "/device";
  for (const char *folder : {"", "/system", "/system/etc"}) mkdir((root + folder).c_str(), 0755);
  writeFile(root + "/system/etc/whitelistedapps.xml",
            catalog("<GameColocateApps><AppAttributes PackageName=\"com.a\"/></GameColocateApps>"));
  writeFile(
      dir() + "/s.replay",
      "init\nset sched.colocate.enable 0\nprocess-start com.a pid 0\n"
      "process-start com.a threads 1\nset sched.colocate.enable 1\nprocess-start com.a pid 0\n"
      "deinit\n");
  ToolRun run = runTool("replay --root device --only proc,tool s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  std::string out = normalise(run.out);
  const std::string off =
      "      proc   sched.colocate.enable is '0': colocation is switched off, the library did "
      "nothing for this start\n";
  EXPECT_NE(out.find("   3  process-start com.a pid 0\n" + off + "   4"), std::string::npos) << out;
  EXPECT_NE(out.find("   4  process-start com.a threads 1\n      tool   spawned process P1 with 1 "
                     "threads: P1\n" +
                     off + "      proc   proc/P1/sched_group_id: not written\n"),
            std::string::npos)
      << out;
  // Switched on again, the library is called and the missing folder is the reason.
  EXPECT_NE(out.find("   6  process-start com.a pid 0\n      proc   no proc/0/task"),
            std::string::npos)
      << out;
}

// A name the host has no library for binds the stub under that name, and the header says so:
// on a device the same name, misspelt, would bind nothing.
TEST_F(tool, Replay_MissingPerfLibraryNameIsSaidToBeStoodIn) {
  writeFile(dir() + "/s.replay",
            "set ro.vendor.extension_library libperflock-typo.so\ninit\ndeinit\n");
  ToolRun run = runTool("replay --only perf,tool s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("tool: libperflock-typo.so: not on this host; the recording stub stands "
                         "in under that name (on a device, a name the loader cannot find binds "
                         "nothing)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("      perf   load  (the performance-lock library was loaded)\n"),
            std::string::npos)
      << run.out;
}

// A -1 the catalog writes is said as the catalog's, from the records the library loaded; a
// scale no record gives, or a type no record has, is -1 with no catalog value.
TEST_F(tool, Replay_MinusOneFromTheCatalog) {
  std::string root = dir() + "/device";
  for (const char *folder : {"", "/system", "/system/etc"}) mkdir((root + folder).c_str(), 0755);
  writeFile(root + "/system/etc/whitelistedapps.xml",
            catalog("<AnimTriggerApps><AppAttributes PackageName=\"com.a\" ActivityName=\"NULL\" "
                    "AnimatorDurationScale=\"-1\"/></AnimTriggerApps>"));
  writeFile(dir() + "/s.replay",
            "init\nscale com.a/NULL animator\nscale com.a/NULL window\nscale com.a/NULL 7\n"
            "deinit\nscale com.a/NULL animator\n");
  const std::string given =
      "      scale  written -1: the catalog gives -1, which the host cannot tell from no value\n";
  const std::string none = "      scale  written -1: listed, but no catalog value for this scale\n";
  ToolRun run = runTool("replay --root device --only scale s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string &expected :
       {"   2  scale com.a/NULL animator\n" + given, "   3  scale com.a/NULL window\n" + none,
        "   4  scale com.a/NULL 7\n" + none,
        std::string(
            "   6  scale com.a/NULL animator\n      scale  not written: the host keeps its own "
            "value\n")}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << run.out;
  }
  ToolRun json = runTool("replay --root device --only scale --format json s.replay", dir());
  ASSERT_EQ(json.status, 0) << json.err;
  std::istringstream in(json.out);
  std::map<int, Json::Value> scales;
  for (std::string line; std::getline(in, line);) {
    Json::Value object = parseJson(line);
    if (object["kind"] == "scale") scales[object["line"].asInt()] = object["fields"];
  }
  EXPECT_EQ(scales[2]["catalog"], true);
  EXPECT_EQ(scales[3]["catalog"], false);
  EXPECT_FALSE(scales[6].isMember("catalog"));
}

// The parser's cases are in replay_script_test; here, what the command does with its errors.
TEST_F(tool, Replay_BadScriptPlaysNothing) {
  writeFile(dir() + "/s.replay", "init\n# fine\nstrat com.a/b/1\n\nexplode\n");
  ToolRun run = runTool("replay s.replay", dir());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "") << "nothing is played when a line is wrong";
  EXPECT_EQ(run.err,
            "s.replay:3: error: unknown event 'strat' (did you mean 'start'?)\n"
            "s.replay:5: error: unknown event 'explode'\n");
}

TEST_F(tool, Replay_SpawnedProcessOutsideTheCatalogIsNotWritten) {
  writeFile(dir() + "/s.replay",
            "set persist.debug.gtlogs_enable 0\ninit\nprocess-start com.a threads 2\n"
            "start (null)\nscale com.a/b window\nnetwork com.a\n");
  ToolRun run = runTool("replay s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  // Logging off and an empty device: no log line, no write, the scale left, value 1 sent.
  std::string out = normalise(run.out);
  EXPECT_EQ(out.find("      log "), std::string::npos) << out;
  EXPECT_NE(out.find("      proc   proc/P1/sched_group_id: not written\n"
                     "      proc   proc/P1T2/sched_group_id: not written\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   4  start (null)\n      flags  0x0 unchanged\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      scale  not written: the host keeps its own value\n"),
            std::string::npos);
  EXPECT_NE(out.find("(network request value 1)"), std::string::npos) << out;
}

// Flags are 32-bit words: values from 2^31 up are read whole on every target, 32-bit ones too.
TEST_F(tool, Replay_FlagsTakeTheWhole32Bits) {
  writeFile(dir() + "/s.replay",
            "set persist.debug.gtlogs_enable 0\ninit\nstart com.a/b/1 0x80000000\n"
            "start com.a/b/1 4294967295\nstart com.a/b/1 -2147483648\n");
  ToolRun run = runTool("replay s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char *expected :
       {"   3  start com.a/b/1 0x80000000\n      flags  0x80000000 unchanged\n",
        "   4  start com.a/b/1 4294967295\n      flags  0xffffffff unchanged\n",
        "   5  start com.a/b/1 -2147483648\n      flags  0x80000000 unchanged\n"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << run.out;
  }
  writeFile(dir() + "/s.replay", "start com.a/b/1 4294967296\n");
  run = runTool("replay s.replay", dir());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "s.replay:1: error: flags '4294967296' is not an integer (decimal, or hex with 0x)\n");
}

struct CatalogLineRow {
  const char *name;
  const char *catalog;  // nullptr: none in the root
  const char *line;
};

class tool_catalog_line : public tool, public ::testing::WithParamInterface<CatalogLineRow> {};

// Said at every init even with the library's log off; the counts are the library's own lists.
TEST_P(tool_catalog_line, Replay_CatalogLineAtInit) {
  std::string root = dir() + "/device";
  writeFile(dir() + "/s.replay", "set persist.debug.gtlogs_enable 0\ninit\ndeinit\ninit\ndeinit\n");
  mkdir(root.c_str(), 0755);
  if (GetParam().catalog) {
    mkdir((root + "/system").c_str(), 0755);
    mkdir((root + "/system/etc").c_str(), 0755);
    writeFile(root + "/system/etc/whitelistedapps.xml", GetParam().catalog);
  }
  ToolRun run = runTool("replay --root device s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  std::string line = std::string("      tool   ") + GetParam().line + "\n";
  EXPECT_NE(run.out.find("   2  init\n" + line), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("   4  init\n" + line), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("      log "), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    tool, tool_catalog_line,
    ::testing::Values(
        CatalogLineRow{"None", nullptr, "no catalog at system/etc/whitelistedapps.xml"},
        CatalogLineRow{"WrongRoot", "<Catalog/>\n",
                       "catalog system/etc/whitelistedapps.xml: rejected by the library: the "
                       "root element is 'Catalog', not 'AppCatalog' (\"document of the wrong "
                       "type, root node != root\")"},
        CatalogLineRow{"Empty", "",
                       "catalog system/etc/whitelistedapps.xml: rejected by the library: the "
                       "file holds no markup (\"Document not parsed successfully\")"},
        CatalogLineRow{"Utf16", "\xFF\xFE<\0",
                       "catalog system/etc/whitelistedapps.xml: rejected by the library: the "
                       "file is UTF-16, and the library reads the catalog as UTF-8 whatever its "
                       "declaration says: save it as UTF-8 (\"Empty document\")"},
        CatalogLineRow{"Loaded",
                       "<AppCatalog><GameColocateApps><AppAttributes PackageName=\"a\"/>"
                       "<AppAttributes PackageName=\"b\"/><AppAttributes/></GameColocateApps>"
                       "<NetTriggerApps><AppAttributes PackageName=\"a\"/></NetTriggerApps>"
                       "</AppCatalog>\n",
                       "catalog system/etc/whitelistedapps.xml: 2 lists, 3 entries"}),
    [](const ::testing::TestParamInfo<CatalogLineRow> &info) {
      return std::string(info.param.name);
    });

// The library's writes must stay in the copy, and nothing in it may block the process start.
TEST_F(tool, Replay_RootCopyRefusesLinksOutAndSpecialFiles) {
  std::string root = dir() + "/device";
  for (const char *folder : {"", "/system", "/system/etc", "/proc", "/proc/77", "/proc/77/task"})
    mkdir((root + folder).c_str(), 0755);
  ASSERT_EQ(symlink(dir().c_str(), (root + "/system/etc/whitelistedapps.xml").c_str()), 0);
  ASSERT_EQ(mkfifo((root + "/proc/77/sched_group_id").c_str(), 0644), 0);
  writeFile(dir() + "/s.replay", "init\nprocess-start com.a pid 77\n");
  ToolRun run = runTool("replay --root device s.replay", dir());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "zan-gt replay: refused device/proc/77/sched_group_id: a FIFO (named pipe), not a "
            "regular file\n"
            "zan-gt replay: refused device/system/etc/whitelistedapps.xml: a symbolic link to " +
                dir() +
                ", which leaves the copy (the library's writes would follow it)\n"
                "zan-gt replay: --root device cannot be copied whole; nothing was played\n");
}

// One thread lives through both colocation passes: two writes, though inotify merges the two
// identical events when neither was read yet.
TEST_F(tool, Replay_OneThreadWrittenTwice) {
  std::string root = dir() + "/device";
  for (const char *folder : {"", "/system", "/system/etc", "/proc", "/proc/4242", "/proc/4242/task",
                             "/proc/4242/task/4242"})
    mkdir((root + folder).c_str(), 0755);
  writeFile(root + "/proc/4242/sched_group_id", "");
  writeFile(root + "/system/etc/whitelistedapps.xml",
            catalog("<GameColocateApps><AppAttributes PackageName=\"com.a\"/></GameColocateApps>"));
  writeFile(dir() + "/s.replay", "init\nprocess-start com.a pid 4242\ndeinit\n");
  ToolRun run = runTool("replay --root device s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("      proc   proc/4242/sched_group_id <- \"4242\" (2 writes)\n"),
            std::string::npos)
      << run.out;
}

// `task PID` spawns nothing: the pid's folders are laid out for the one call and gone after
// (the second start lays them out again), while a pid the root has is played on the root's own.
TEST_F(tool, Replay_TaskLaysOutTheProcessForOneCall) {
  std::string root = dir() + "/device";
  for (const char *folder : {"", "/system", "/system/etc", "/proc", "/proc/900", "/proc/900/task",
                             "/proc/900/task/900", "/proc/900/task/901"})
    mkdir((root + folder).c_str(), 0755);
  writeFile(root + "/proc/900/sched_group_id", "");
  writeFile(root + "/system/etc/whitelistedapps.xml",
            catalog("<GameColocateApps><AppAttributes PackageName=\"com.a\"/></GameColocateApps>"));
  writeFile(dir() + "/s.replay",
            "init\nprocess-start com.a task 812\nprocess-start com.a task 812\n"
            "process-start com.a task 900\n");
  ToolRun run = runTool("replay --root device --only proc,tool s.replay", dir());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string laidOut =
      "      tool   laid out proc/812 with 1 thread: 812 (no process spawned)\n"
      "      proc   proc/812/sched_group_id <- \"812\" (2 writes)\n";
  EXPECT_NE(run.out.find("   2  process-start com.a task 812\n" + laidOut +
                         "   3  process-start com.a task 812\n" + laidOut),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("   4  process-start com.a task 900\n      proc   proc/900/"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("laid out proc/900"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("proc/901/sched_group_id: no such file"), std::string::npos) << run.out;
}

// Without a pipe or a fork there is no process: the timeline says so and the library is not
// called with pid -1. The descriptor limit that leaves the tool just short of a pipe depends on
// the build, so the limit rises until the child starts.
TEST_F(tool, Replay_ProcessThatCannotBeSpawnedIsNotStarted) {
  writeFile(dir() + "/s.replay",
            "set persist.debug.gtlogs_enable 0\ninit\nprocess-start com.a threads 2\n");
  const std::string event = "   3  process-start com.a threads 2\n";
  bool refused = false, spawned = false;
  // A run that dies for want of descriptors (a sanitizer's runtime may) leaves its root here,
  // which the fixture removes, not in the machine's /tmp.
  const std::string tmp = dir() + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
  for (int limit = 3; limit < 64 && !spawned; ++limit) {
    // The shell opens its redirections before the limit applies.
    std::string command = "cd '" + dir() + "' && (ulimit -n " + std::to_string(limit) +
                          " && TMPDIR='" + tmp + "' exec '" + ZAN_GT_TOOL_PATH +
                          "' replay s.replay) >.stdout 2>/dev/null";
    if (system(command.c_str()) != 0) continue;  // too few descriptors to load the library
    EXPECT_TRUE(namesIn(tmp).empty()) << "a finished run left its root at limit " << limit;
    std::string out = readFile(dir() + "/.stdout");
    EXPECT_EQ(out.find("spawned process -1"), std::string::npos) << out;
    size_t at = out.find(event);
    ASSERT_NE(at, std::string::npos) << out;
    std::string timeline = out.substr(at + event.size());
    spawned = timeline.rfind("      tool   spawned process ", 0) == 0;
    if (!spawned) {
      EXPECT_EQ(timeline,
                "      tool   could not spawn a process with 2 threads: pipe: Too many open "
                "files; activity_trigger_process_start not called\n");
      refused = true;
    }
  }
  EXPECT_TRUE(refused) << "no descriptor limit stopped the pipe";
  EXPECT_TRUE(spawned);
}

// Interrupted in the middle of a session (its output blocked on a full pipe), the tool removes
// its device root and its unfinished trace, and ends as the signal would have ended it (a
// real-time one too).
TEST_F(tool, Replay_SignalRemovesTheDeviceRoot) {
  std::string script;
  for (int i = 0; i < 20000; ++i) script += "unset k\n";  // far more output than a pipe holds
  writeFile(dir() + "/long.replay", script);
  const std::string tmp = dir() + "/tmp", traces = dir() + "/traces";
  mkdir(tmp.c_str(), 0755);
  mkdir(traces.c_str(), 0755);
  // qemu-user cannot deliver the highest real-time signals: SIGRTMIN stands for them all.
  for (int signal : {SIGINT, SIGTERM, SIGRTMIN}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    if (child == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("TMPDIR", tmp.c_str(), 1);
      if (chdir(dir().c_str()) == 0) {
        execl(ZAN_GT_TOOL_PATH, "zan-gt", "replay", "--trace", "traces/t.json", "long.replay",
              static_cast<char *>(nullptr));
      }
      _exit(127);
    }
    close(out[1]);
    // The first byte comes only once the root is made and the handler is in place.
    char byte;
    EXPECT_EQ(read(out[0], &byte, 1), 1);
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    close(out[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_EQ(namesIn(tmp), std::vector<std::string>()) << signal;
    EXPECT_EQ(namesIn(traces), std::vector<std::string>()) << signal;
  }
}

TEST_F(tool, Replay_ScriptMustBeARegularTextFile) {
  mkdir((dir() + "/folder.replay").c_str(), 0755);
  mkfifo((dir() + "/fifo.replay").c_str(), 0644);
  writeFile(dir() + "/nul.replay", std::string("init\nstart a\0b\n", 14));
  writeFile(dir() + "/empty.replay", "# only a comment\n");
  struct Row {
    const char *script;
    int status;
    std::string err;
  };
  for (const Row &row : {
           Row{"folder.replay", 2, "folder.replay: error: cannot read: a directory, not a file\n"},
           Row{"fifo.replay", 2,
               "fifo.replay: error: cannot read: a FIFO (named pipe), not a regular file\n"},
           Row{"missing.replay", 2, "missing.replay: error: cannot read: no such file\n"},
           Row{"nul.replay", 2,
               "nul.replay:2: error: a NUL byte at column 8: the script is not text\n"},
           Row{"empty.replay", 0, ""},
       }) {
    ToolRun run = runTool(std::string("replay ") + row.script, dir());
    EXPECT_EQ(run.status, row.status) << row.script;
    EXPECT_EQ(run.err, row.err) << row.script;
  }
  ToolRun empty = runTool("replay empty.replay", dir());
  EXPECT_NE(empty.out.find("tool: the script holds no event: nothing was played\n"),
            std::string::npos)
      << empty.out;
}

}  // namespace
