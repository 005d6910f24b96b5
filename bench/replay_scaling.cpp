// zan-gt replay at two script sizes, with and without --trace: the built tool's peak resident
// memory (its rusage) and wall time, against the bound every command keeps (20 times its input
// plus 64 MB). Four times the events must cost about four times the time, and the trace must
// add time, never memory: its events are written as they are made.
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

}  // namespace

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
  rmdir(folder);
  return allMet ? 0 : 1;
}
