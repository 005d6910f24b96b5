// Runs every path against its floor and prints one table: the library's cost, the floor's,
// their ratio and the target. --benchmark_format=console|json gives the usual reports instead.
#include <android/log.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Grows by one for each call of the logger below and is never reset here, so the lines written by
// one stretch of code are the difference between two readings of logLinesWritten().
size_t gLogLines = 0;

}  // namespace

// The library's log calls land here: formatted like a real logger, then dropped.
extern "C" int __android_log_print(int priority, const char *tag, const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length of the whole message even when the buffer cuts it, so a
  // 2000-character message leaves 1023 characters in the buffer and returns 2000.
  int length = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  benchmark::DoNotOptimize(priority);
  benchmark::DoNotOptimize(tag);
  // Nothing reads the buffer, so without this the compiler could drop the formatting and logging
  // would seem cheaper than it is.
  benchmark::DoNotOptimize(line);
  ++gLogLines;
  return length;
}

namespace zangt::bench {

size_t logLinesWritten() { return gLogLines; }

}  // namespace zangt::bench

namespace {

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    // rfind with position 0 can match only at the start of the line, which makes this a prefix
    // test.
    if (line.rfind("model name", 0) == 0) {
      size_t colon = line.find(':');
      return colon == std::string::npos ? line
                                        : line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  // Also reached when /proc/cpuinfo cannot be opened, since the first getline then fails, and on
  // CPUs whose kernel writes no "model name" line.
  return "unknown CPU";
}

// Keeps one decimal only where it matters: 12.34 gives "12.3" and 123.4 gives "123".
std::string number(double value) {
  char text[32];
  snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.1f", value);
  return text;
}

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context &) override {
    cpu_set_t cpus;
    // The affinity mask counts the CPUs this process may run on, which can be fewer than the
    // machine has. A failed call shows as 0.
    int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    char date[64];
    time_t now = time(nullptr);
    strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", gmtime(&now));
    printf("Machine: %d CPUs (nproc), %s; %s; build %s\n\n", count, cpuModel().c_str(), date,
           ZAN_GT_BENCH_BUILD);
    // Into a pipe or a file stdout is fully buffered, so the flush puts the machine line out
    // before the long run starts. Returning true lets the run go on.
    fflush(stdout);
    return true;
  }

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      // Repetitions also yield aggregates such as mean and median; kept, they would show up as
      // further paths in the tables.
      if (run.run_type != Run::RT_Iteration) continue;
      rows_.push_back(run);
      // One progress line: rewritten in place on a terminal, a dot a run elsewhere.
      if (isatty(STDERR_FILENO)) {
        // The escape erases the rest of the line after the carriage return, so a short name leaves
        // no tail of a longer one before it.
        fprintf(stderr, "\r\033[K  %zu: %s", rows_.size(), run.benchmark_name().c_str());
      } else {
        fputc('.', stderr);
      }
    }
  }

  // Prints the tables only now that all runs are in. Rows are sorted into tables by the counters
  // they carry: input_bytes means shapeTable(), peak_MB means printToolRows(), and heap_ratio adds
  // a second row in the memory table below.
  void Finalize() override {
    fprintf(stderr, isatty(STDERR_FILENO) ? "\r\033[K" : "\n");
    printf("| path | library ns | floor ns | ratio | target |\n|---|---:|---:|---:|---|\n");
    for (const Run &run : rows_) {
      if (run.counters.count("input_bytes") || run.counters.count("peak_MB")) continue;
      std::string name = run.benchmark_name();
      // Cuts what the benchmark library appends: "x/iterations:5/manual_time" becomes "x". A
      // suffix that is absent gives npos, so min picks the one present, and with neither the whole
      // name stays.
      name = name.substr(0, std::min(name.find("/manual_time"), name.find("/iterations")));
      if (run.error_occurred) {
        printf("| %s | error: %s | | | | |\n", name.c_str(), run.error_message.c_str());
        continue;
      }
      double target = counter(run, "target"), ratio = counter(run, "ratio");
      char limit[16];
      snprintf(limit, sizeof limit, "%.2f", target);
      // The length test comes first because size() - 4 would wrap around for a shorter name.
      bool logging = name.size() >= 4 && name.compare(name.size() - 4, 4, "/log") == 0;
      // A target of 0 means no limit, which is what the logging runs pass and what counter() gives
      // for a missing one. The limit itself still passes: with target 1.15, a ratio of 1.15 is met
      // and 1.16 is MISSED.
      std::string verdict = target <= 0       ? (logging ? "none (logging on)" : "none")
                            : ratio <= target ? std::string("<= ") + limit + " met"
                                              : std::string("<= ") + limit + " MISSED";
      printf("| %s | %s | %s | %.2f | %s |\n", name.c_str(), number(counter(run, "lib_ns")).c_str(),
             number(counter(run, "floor_ns")).c_str(), ratio, verdict.c_str());
    }
    shapeTable();
    printToolRows();
    bool memoryRows = false;
    for (const Run &run : rows_) memoryRows |= run.counters.count("heap_ratio") > 0;
    if (!memoryRows) return;
    printf(
        "\n| loaded catalog | heap bytes/entry | string bytes/entry | target bytes/entry | "
        "heap/target |\n|---|---:|---:|---:|---|\n");
    for (const Run &run : rows_) {
      if (run.error_occurred || !run.counters.count("heap_ratio")) continue;
      std::string name = run.benchmark_name();
      // The logging runs load the same catalogs as the plain ones, so their heap figures would
      // only repeat.
      if (name.find("/log") != std::string::npos) continue;
      name = name.substr(0, std::min(name.find("/manual_time"), name.find("/iterations")));
      double ratio = counter(run, "heap_ratio");
      printf("| %s | %s | %s | %s | %.2f %s |\n", name.c_str(),
             number(counter(run, "heap_per_entry")).c_str(),
             number(counter(run, "string_bytes_per_entry")).c_str(),
             number(counter(run, "heap_target_per_entry")).c_str(), ratio,
             ratio <= 1 ? "met" : "MISSED");
    }
    fflush(stdout);
  }

 private:
  // Init on each shape at growing sizes: flat per-byte columns mean linear growth.
  void shapeTable() {
    // The heading waits for the first matching row, so a run filtered to other benchmarks prints
    // no empty table.
    bool any = false;
    for (const Run &run : rows_) {
      if (!run.counters.count("input_bytes")) continue;
      if (!any) {
        printf(
            "\n| init on a shape | bytes | catalog | init ms | ns/byte | peak libxml2 heap | "
            "heap/byte |\n|---|---:|---|---:|---:|---:|---:|\n");
      }
      any = true;
      std::string name = run.benchmark_name();
      name = name.substr(0, std::min(name.find("/manual_time"), name.find("/iterations")));
      if (run.error_occurred) {
        printf("| %s | | error: %s | | | | |\n", name.c_str(), run.error_message.c_str());
        continue;
      }
      printf("| %s | %.0f | %s | %s | %.1f | %.0f | %.2f |\n", name.c_str(),
             counter(run, "input_bytes"), counter(run, "loaded") ? "loaded" : "refused",
             number(counter(run, "init_ms")).c_str(), counter(run, "ns_per_byte"),
             counter(run, "peak_heap_bytes"), counter(run, "peak_heap_per_byte"));
    }
  }

  // The tool run as a child: its input, its peak resident memory and its time.
  void printToolRows() const {
    bool any = false;
    for (const Run &run : rows_) any |= run.counters.count("peak_MB") > 0;
    if (!any) return;
    printf(
        "\n| tool run | input MB | peak MB | peak/input | 20 x input + 64 MB | ms |\n"
        "|---|---:|---:|---:|---:|---:|\n");
    for (const Run &run : rows_) {
      if (!run.counters.count("peak_MB")) continue;
      std::string name = run.benchmark_name();
      name = name.substr(0, std::min(name.find("/manual_time"), name.find("/iterations")));
      if (run.error_occurred) {
        printf("| %s | error: %s | | | | |\n", name.c_str(), run.error_message.c_str());
        continue;
      }
      const double input = counter(run, "input_MB");
      // The fifth column is the memory limit to compare peak MB with: 5 MB of input allows 20 x 5
      // + 64 = 164 MB. The time comes in the unit the benchmark was registered with, so the ms
      // heading relies on kMillisecond there.
      printf("| %s | %.2f | %.1f | %.1f | %.0f | %.0f |\n", name.c_str(), input,
             counter(run, "peak_MB"), counter(run, "peak_per_input"), 20 * input + 64,
             run.GetAdjustedRealTime());
    }
  }

  // A missing counter reads as 0, so callers that must tell absent from zero use counters.count()
  // instead.
  static double counter(const Run &run, const char *name) {
    auto found = run.counters.find(name);
    return found == run.counters.end() ? 0 : found->second.value;
  }

  std::vector<Run> rows_;
};

}  // namespace

int main(int argc, char **argv) {
  // The host_init rows start this same binary as their child. This must come before Initialize and
  // the argument check, which would reject the option.
  if (argc == 3 && strcmp(argv[1], zangt::bench::kHostInitOption) == 0)
    return zangt::bench::hostInit(argv[2]);
  std::vector<char *> args(argv, argv + argc);
  bool ownFormat = true, minTime = false;
  for (int i = 1; i < argc; ++i) {
    // The lengths cover the option name without its value, so "--benchmark_format=json" matches
    // too.
    if (strncmp(argv[i], "--benchmark_format", 18) == 0) ownFormat = false;
    if (strncmp(argv[i], "--benchmark_min_time", 20) == 0) minTime = true;
  }
  // Every benchmark times two paths and sets up a device: a shorter default keeps the run
  // near a minute.
  char defaultMinTime[] = "--benchmark_min_time=0.2";
  // Goes right after the program name, and only when the caller gave no minimum time. The vector
  // holds pointers, so the array must outlive the Initialize call.
  if (!minTime) args.insert(args.begin() + 1, defaultMinTime);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  // Benchmarks must be registered before the run starts, and the tables list them in this order.
  zangt::bench::registerLookupBenchmarks();
  zangt::bench::registerEventBenchmarks();
  zangt::bench::registerGamedBenchmarks();
  zangt::bench::registerColocateBenchmarks();
  zangt::bench::registerCatalogBenchmarks();
  zangt::bench::registerDiffBenchmarks();
  zangt::bench::registerShapeBenchmarks();
  zangt::bench::registerCheckBenchmarks();
  zangt::bench::registerDeviceBenchmarks();

  if (ownFormat) {
    TableReporter table;
    benchmark::RunSpecifiedBenchmarks(&table);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
