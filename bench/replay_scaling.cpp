// zan-gt replay at two script sizes, with and without --trace, and --events on a device's log
// in the shapes that once spawned a process a call or held every call (process starts as
// text and zipped, a zip of mixed calls, a million calls printed as a script), each at two
// sizes: the built tool's peak resident memory (its rusage) and wall time, against the bound
// every command keeps (20 times its input plus 64 MB, a zip's input being the text it holds;
// under 1 MB of text, 3 s too). Twice the calls must cost about twice the time and no more
// memory, and the trace must add time, never memory: its events are written as they are made.
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

// libxml2 and android-base both define ATTRIBUTE_UNUSED; the zip writer's must not clash.
#undef ATTRIBUTE_UNUSED
#include <ziparchive/zip_writer.h>

namespace {

// The example device's events, round and round: a listed game (its profile applied), pause and
// resume, an unlisted app (the profile removed), a scale and a network question.
const char *const kCycle[] = {
    "start com.nimbus.racer/com.nimbus.racer.RaceActivity/412",
    "pause com.nimbus.racer/com.nimbus.racer.RaceActivity/412",
    "resume com.nimbus.racer/com.nimbus.racer.RaceActivity/412",
    "start com.tidal.mail/com.tidal.mail.Inbox/88",
    "scale com.tidal.launcher/com.tidal.launcher.Home window",
    "network com.nimbus.racer",
};

std::string script(int events) {
  std::string text = "set sys.games.gt.prof 7\ninit\n";
  for (int i = 2; i < events; ++i) {
    text += kCycle[i % (sizeof kCycle / sizeof *kCycle)];
    text += '\n';
  }
  return text;
}

struct Run {
  bool ok = false;
  double seconds = 0;
  long peakKb = 0;
};

Run replay(const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  fflush(stdout);  // else the child writes the table so far again
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  Run run;
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakKb = usage.ru_maxrss;
  return run;
}

// A logcat capture's lines, as a phone writes them.
const char kProcessStart[] =
    "12-25 09:56:07.512  1810  1850 I am_proc_start: "
    "[0,4242,10123,com.example.game,top-activity,{com.example.game/com.example.game.Main}]\n";
const char *const kCalls[] = {
    "12-25 09:56:07.674  1810  1850 I wm_create_activity: "
    "[0,1,2,com.example.game/.Main,android.intent.action.MAIN,NULL,NULL,270532608]\n",
    "12-25 09:56:07.700  1810  1850 I wm_pause_activity: "
    "[0,1,com.example.game/.Main,userLeaving=true,pauseBackTasks]\n",
    "12-25 09:56:07.720  1810  1850 I wm_resume_activity: [0,1,2,com.example.game/.Main]\n",
    kProcessStart,
};

std::string repeated(const char *const *lines, size_t kinds, long count) {
  std::string text;
  for (long i = 0; i < count; ++i) text += lines[i % kinds];
  return text;
}

bool writeZip(const std::string &path, const std::string &text) {
  FILE *file = fopen(path.c_str(), "wb");
  if (!file) return false;
  ZipWriter writer(file);
  bool ok = writer.StartEntry("bugreport-device-2027.txt", ZipWriter::kCompress) == 0 &&
            writer.WriteBytes(text.data(), text.size()) == 0 && writer.FinishEntry() == 0 &&
            writer.Finish() == 0;
  return fclose(file) == 0 && ok;
}

struct EventsShape {
  const char *name;
  long calls;
  bool zipped;
  bool printScript;
  const char *const *lines;
  size_t kinds;
};

}  // namespace

// One row per shape and size; false when a bound is not met.
bool eventsRows(const std::string &tool, const std::string &folder) {
  const char *const starts[] = {kProcessStart};
  const char *const resumes[] = {kCalls[2]};
  const EventsShape shapes[] = {
      {"process starts", 400, false, false, starts, 1},
      {"process starts", 800, false, false, starts, 1},
      {"process starts", 10000, true, false, starts, 1},
      {"process starts", 20000, true, false, starts, 1},
      {"mixed calls", 100000, true, false, kCalls, 4},
      {"mixed calls", 200000, true, false, kCalls, 4},
      {"resumes, --print-script", 500000, true, true, resumes, 1},
      {"resumes, --print-script", 999999, true, true, resumes, 1},
  };
  printf(
      "\n| --events shape | calls | file | file bytes | text bytes | peak RSS MB | bound MB | "
      "wall s | us/call |\n|---|---:|---|---:|---:|---:|---:|---:|---:|\n");
  bool allMet = true;
  for (const EventsShape &shape : shapes) {
    std::string text = repeated(shape.lines, shape.kinds, shape.calls);
    const std::string path = folder + "/events" + (shape.zipped ? ".zip" : ".txt");
    bool written = shape.zipped ? writeZip(path, text)
                                : static_cast<bool>(std::ofstream(path, std::ios::binary) << text);
    // Freed, and given back, before the fork: a child's peak counts the pages it shares with
    // the bench.
    const size_t textBytes = text.size();
    std::string().swap(text);
    malloc_trim(0);
    struct stat info {};
    stat(path.c_str(), &info);
    std::vector<std::string> arguments{tool, "replay", "--events", path};
    if (shape.printScript) arguments.push_back("--print-script");
    Run run = written ? replay(arguments) : Run{};
    double peakMb = run.peakKb * 1024 / 1e6, boundMb = (20.0 * textBytes + 64e6) / 1e6;
    bool met = run.ok && peakMb <= boundMb && (textBytes >= 1000000 || run.seconds <= 3);
    allMet = allMet && met;
    printf("| %s | %ld | %s | %lld | %zu | %.1f | %.0f %s | %.2f | %.1f |\n", shape.name,
           shape.calls, shape.zipped ? "zip" : "text", static_cast<long long>(info.st_size),
           textBytes, peakMb, boundMb, met ? "met" : "NOT MET", run.seconds,
           run.seconds * 1e6 / shape.calls);
    unlink(path.c_str());
  }
  return allMet;
}

int main() {
  char folder[] = "/tmp/zan-gt-replay-scaling.XXXXXX";
  if (!mkdtemp(folder)) {
    perror("mkdtemp");
    return 1;
  }
  const std::string tool = ZAN_GT_TOOL_PATH,
                    root = std::string(ZAN_GT_SOURCE_DIR) + "/examples/device";
  const std::string trace = std::string(folder) + "/trace.json";
  printf(
      "| script events | script bytes | --trace | peak RSS MB | bound MB | wall s | us/event | "
      "trace MB |\n|---:|---:|---|---:|---:|---:|---:|---:|\n");
  bool allMet = true;
  for (int events : {20000, 80000}) {
    const std::string path = std::string(folder) + "/s" + std::to_string(events) + ".replay";
    const std::string text = script(events);
    std::ofstream(path, std::ios::binary) << text;
    for (bool traced : {false, true}) {
      std::vector<std::string> arguments{tool, "replay", "--root", root};
      if (traced) arguments.insert(arguments.end(), {"--trace", trace});
      arguments.push_back(path);
      Run run = replay(arguments);
      struct stat info {};
      double traceMb = traced && stat(trace.c_str(), &info) == 0 ? info.st_size / 1e6 : 0;
      double peakMb = run.peakKb * 1024 / 1e6, boundMb = (20.0 * text.size() + 64e6) / 1e6;
      bool met = run.ok && peakMb <= boundMb;
      allMet = allMet && met;
      printf("| %d | %zu | %s | %.1f | %.0f %s | %.2f | %.1f | %.1f |\n", events, text.size(),
             traced ? "yes" : "no", peakMb, boundMb, met ? "met" : "NOT MET", run.seconds,
             run.seconds * 1e6 / events, traceMb);
      unlink(trace.c_str());
    }
    unlink(path.c_str());
  }
  allMet = eventsRows(tool, folder) && allMet;
  rmdir(folder);
  return allMet ? 0 : 1;
}
