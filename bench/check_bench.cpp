// zan-gt check's time and peak memory on the shapes that once cost it the square of the input:
// a comment full of "--" (each parser complaint carried the comment so far), many broken tags
// written as SARIF (every finding held twice), a 5 MB value (quoted whole in a finding). Each
// at two sizes: the memory must grow no faster than the input. The tool runs as a child
// process, so its peak is its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "sim/device_root.h"

extern char **environ;

namespace zangt::bench {
namespace {

enum class Shape { CommentDashes, BrokenTags, LongValue };

std::string catalogOf(Shape shape, size_t units) {
  std::string body;
  switch (shape) {
    case Shape::CommentDashes:
      body = "<!--";
      for (size_t i = 0; i < units; ++i) body += "a--";
      body += "-->\n<NetTriggerApps><AppAttributes PackageName=\"n\"/></NetTriggerApps>\n";
      break;
    case Shape::BrokenTags:
      body = "<NetTriggerApps>\n";
      for (size_t i = 0; i < units; ++i) body += "<AppAttributes PackageName=\"com.x\" <\n";
      body += "</NetTriggerApps>\n";
      break;
    case Shape::LongValue:
      body = "<NetTriggerApps><AppAttributes PackageName=\"" + std::string(units, 'p') +
             " \"/></NetTriggerApps>\n";
      break;
  }
  return "<?xml version=\"1.0\"?>\n<AppCatalog>\n" + body + "</AppCatalog>\n";
}

void check(benchmark::State &state, Shape shape, size_t units, bool sarif) {
  sim::DeviceRoot scratch;
  const std::string path = scratch.at("c.xml");
  const std::string text = catalogOf(shape, units);
  std::ofstream(path, std::ios::binary) << text;
  std::vector<std::string> words = {ZAN_GT_TOOL_PATH, "check"};
  if (sarif) words.insert(words.end(), {"--format", "sarif"});
  words.push_back(path);
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  long peakKb = 0;
  for (auto _ : state) {
    const double start = nowNs();
    pid_t child;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start zan-gt");
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    state.SetIterationTime((nowNs() - start) / 1e9);
    peakKb = std::max(peakKb, usage.ru_maxrss);
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["input_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1e3;
  state.counters["peak_per_input"] = static_cast<double>(peakKb) * 1e3 / text.size();
}

}  // namespace

void registerCheckBenchmarks() {
  const struct {
    const char *name;
    Shape shape;
    size_t units;
    bool sarif;
  } kRows[] = {{"check/comment_dashes_99KB", Shape::CommentDashes, 33000, false},
               {"check/comment_dashes_198KB", Shape::CommentDashes, 66000, false},
               {"check/broken_tags_sarif_5.5MB", Shape::BrokenTags, 150000, true},
               {"check/broken_tags_sarif_11MB", Shape::BrokenTags, 300000, true},
               {"check/long_value_2.5MB", Shape::LongValue, 2500000, false},
               {"check/long_value_5MB", Shape::LongValue, 5000000, false}};
  for (const auto &row : kRows) {
    benchmark::RegisterBenchmark(row.name, check, row.shape, row.units, row.sarif)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
}

}  // namespace zangt::bench
