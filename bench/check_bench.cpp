// zan-gt's time and peak memory, each command run as a child process so that its peak is its
// own. check on the shapes that once cost it the square of the input: a comment full of "--"
// (each parser complaint carried the comment so far), many broken tags written as SARIF (every
// finding held twice), a 5 MB value (quoted whole in a finding). Then every command on the
// broken tags and on entry-dense catalogs, beside a host that only loads the same file
// (`host_init`: the library's own share). Each at two sizes: the memory must grow no faster
// than the input.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/properties.h"
#include "harness.h"
#include "sim/device_root.h"
#include "zan_gt.h"

extern char **environ;

namespace zangt::bench {
namespace {

enum class Shape { CommentDashes, BrokenTags, LongValue, Dense };

// `offset` shifts a dense catalog's package numbers: two such files differ in every entry.
std::string catalogOf(Shape shape, size_t units, size_t offset = 0) {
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
    case Shape::Dense:
      // `units` entries in each of two lists.
      for (const char *list : {"NetTriggerApps", "AppTriggerApps"}) {
        body += std::string("<") + list + ">\n";
        for (size_t i = 0; i < units; ++i)
          body += "<AppAttributes PackageName=\"com.x" + std::to_string(i + offset) + "\"/>\n";
        body += std::string("</") + list + ">\n";
      }
      break;
  }
  return "<?xml version=\"1.0\"?>\n<AppCatalog>\n" + body + "</AppCatalog>\n";
}

enum class Command { CheckText, CheckJson, CheckSarif, Query, Diff, Replay, HostInit };

// The command line for `command` on the catalog at `path` (and, for diff, at `other`) under
// `scratch`, a device root whose catalog is the same file for replay and host_init.
std::vector<std::string> commandLine(Command command, const sim::DeviceRoot &scratch,
                                     const std::string &path, const std::string &other) {
  const std::string tool = ZAN_GT_TOOL_PATH;
  switch (command) {
    case Command::CheckText:
      return {tool, "check", path};
    case Command::CheckJson:
      return {tool, "check", "--format", "json", path};
    case Command::CheckSarif:
      return {tool, "check", "--format", "sarif", path};
    case Command::Query:
      return {tool, "query", "--catalog", path, "com.x5"};
    case Command::Diff:
      return {tool, "diff", path, other};
    case Command::Replay:
      std::ofstream(scratch.at("session.replay")) << "init\nnetwork com.x5\ndeinit\n";
      return {tool, "replay", "--root", scratch.path(), scratch.at("session.replay")};
    case Command::HostInit:
      return {"/proc/self/exe", kHostInitOption, scratch.path()};
  }
  return {};
}

void run(benchmark::State &state, Command command, Shape shape, size_t units) {
  sim::DeviceRoot scratch;
  const std::string path = scratch.at("c.xml"), other = scratch.at("other.xml");
  const std::string text = catalogOf(shape, units);
  std::ofstream(path, std::ios::binary) << text;
  size_t input = text.size();
  if (command == Command::Diff) {
    const std::string second = shape == Shape::Dense ? catalogOf(shape, units, 1) : text;
    std::ofstream(other, std::ios::binary) << second;
    input += second.size();
  }
  if (command == Command::Replay || command == Command::HostInit) scratch.writeCatalog(text);
  std::vector<std::string> words = commandLine(command, scratch, path, other);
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
      state.SkipWithError("cannot start the child");
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    state.SetIterationTime((nowNs() - start) / 1e9);
    peakKb = std::max(peakKb, usage.ru_maxrss);
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["input_MB"] = static_cast<double>(input) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1e3;
  state.counters["peak_per_input"] = static_cast<double>(peakKb) * 1e3 / input;
}

}  // namespace

int hostInit(const char *root) {
  setenv("ZAN_GT_ROOT", root, 1);
  property_set("persist.debug.gtlogs_enable", "1");
  activity_trigger_init();
  return 0;
}

void registerCheckBenchmarks() {
  const struct {
    const char *name;
    Command command;
    Shape shape;
    size_t units;
  } kRows[] = {
      {"check/comment_dashes_99KB", Command::CheckText, Shape::CommentDashes, 33000},
      {"check/comment_dashes_198KB", Command::CheckText, Shape::CommentDashes, 66000},
      {"check/broken_tags_sarif_5.5MB", Command::CheckSarif, Shape::BrokenTags, 150000},
      {"check/broken_tags_sarif_11MB", Command::CheckSarif, Shape::BrokenTags, 300000},
      {"check/long_value_2.5MB", Command::CheckText, Shape::LongValue, 2500000},
      {"check/long_value_5MB", Command::CheckText, Shape::LongValue, 5000000},
  };
  const struct {
    const char *name;
    Command command;
  } kCommands[] = {{"host_init", Command::HostInit},   {"check", Command::CheckText},
                   {"check_json", Command::CheckJson}, {"check_sarif", Command::CheckSarif},
                   {"query", Command::Query},          {"diff", Command::Diff},
                   {"replay", Command::Replay}};
  // Every command on the broken tags and on entry-dense catalogs, at two sizes each.
  const struct {
    const char *name;
    Shape shape;
    size_t units;
  } kShapes[] = {{"broken_tags_5.5MB", Shape::BrokenTags, 150000},
                 {"broken_tags_11MB", Shape::BrokenTags, 300000},
                 {"dense_2x75000_6.3MB", Shape::Dense, 75000},
                 {"dense_2x300000_26MB", Shape::Dense, 300000}};
  auto add = [](const std::string &name, Command command, Shape shape, size_t units) {
    benchmark::RegisterBenchmark(name.c_str(), run, command, shape, units)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  };
  for (const auto &row : kRows) add(row.name, row.command, row.shape, row.units);
  for (const auto &shape : kShapes) {
    for (const auto &command : kCommands) {
      // The SARIF rows above already hold the broken tags.
      if (shape.shape == Shape::BrokenTags && command.command == Command::CheckSarif) continue;
      add(std::string("tool/") + command.name + "/" + shape.name, command.command, shape.shape,
          shape.units);
    }
  }
}

}  // namespace zangt::bench
