// What every benchmark shares: a fake device with a generated catalog, and the loop that
// times the library and its floor in alternating batches of the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <stddef.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "sim/device_root.h"

namespace zangt::bench {

// Names of app i of a generated catalog; every list holds apps 0 .. n-1 of its own count.
std::string appPackage(int i);
std::string appActivity(int i);
std::string appVersion(int i);
// "package/activity/version" cut to `tokens` tokens.
std::string appFlattened(int i, int tokens);

// A catalog file holding perList[id] entries in list id.
std::string catalogXml(const int (&perList)[kWhiteListCount]);

// A fake device: a device root with the catalog, the recording stub named, gamed mode off, a
// profile number set, and activity_trigger_init run; deinit and cleared properties afterwards.
class Device {
 public:
  Device(const std::string &catalog, bool logging);
  ~Device();
  Device(const Device &) = delete;
  Device &operator=(const Device &) = delete;

  const zangt::sim::DeviceRoot &root() const { return root_; }
  // The stub's own function, for the floors: the same code the library bound.
  void *stubSymbol(const char *name) const;

 private:
  zangt::sim::DeviceRoot root_;
  void *stub_ = nullptr;
};

// Log lines written so far by the program's __android_log_print.
size_t logLinesWritten();

// The heap the loaded catalog holds: the lists' storage and each distinct string it owns.
struct CatalogMemory {
  size_t entries = 0;      // records of the five lists
  size_t fields = 0;       // pointer fields of all records, AnimInfo included
  size_t heapBytes = 0;    // vector capacities plus malloc_usable_size of every owned string
  size_t stringBytes = 0;  // strlen + 1 of every owned string
};
CatalogMemory loadedCatalogMemory();

inline double nowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

// Batches long enough that reading the clock costs well under 1%.
constexpr double kBatchNs = 20000;

struct CompareOptions {
  double target = 0;  // highest acceptable ratio; 0: for the record only
  int maxBatch = 4096;
};

// Times `library` and `floor` in alternating batches (which runs first alternates too), so
// that both see the same machine state. Reports the medians per call and their ratio.
// `between` runs after each pair of batches, outside the timed regions.
template <typename Library, typename Floor, typename Between>
void compare(benchmark::State &state, const CompareOptions &options, Library &&library,
             Floor &&floor, Between &&between) {
  library();
  floor();
  // The fastest of a few warm calls sizes the batch.
  double once = 1e18;
  for (int i = 0; i < 3; ++i) {
    double start = nowNs();
    library();
    once = std::min(once, nowNs() - start);
  }
  between();
  int batch = std::clamp(static_cast<int>(kBatchNs / std::max(once, 1.0)), 1, options.maxBatch);

  auto timeBatch = [batch](auto &call) {
    double start = nowNs();
    for (int i = 0; i < batch; ++i) call();
    return (nowNs() - start) / batch;
  };
  std::vector<double> libraryNs, floorNs;
  size_t logBefore = logLinesWritten();
  bool floorFirst = false;
  for (auto _ : state) {
    double lib, flo;
    if (floorFirst) {
      flo = timeBatch(floor);
      lib = timeBatch(library);
    } else {
      lib = timeBatch(library);
      flo = timeBatch(floor);
    }
    floorFirst = !floorFirst;
    between();
    state.SetIterationTime(lib * batch * 1e-9);
    libraryNs.push_back(lib);
    floorNs.push_back(flo);
  }
  size_t logLines = logLinesWritten() - logBefore;

  auto median = [](std::vector<double> &values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  double lib = median(libraryNs), flo = median(floorNs);
  double calls = static_cast<double>(state.iterations()) * batch;
  state.counters["lib_ns"] = lib;
  state.counters["floor_ns"] = flo;
  state.counters["ratio"] = flo > 0 ? lib / flo : 0;
  state.counters["target"] = options.target;
  state.counters["batch"] = batch;
  state.counters["log_lines_per_call"] = calls > 0 ? logLines / calls : 0;
}

template <typename Library, typename Floor>
void compare(benchmark::State &state, const CompareOptions &options, Library &&library,
             Floor &&floor) {
  compare(state, options, library, floor, [] {});
}

// Each file registers its paths; main calls these in table order.
void registerLookupBenchmarks();
void registerEventBenchmarks();
void registerGamedBenchmarks();
void registerColocateBenchmarks();
void registerCatalogBenchmarks();
void registerDiffBenchmarks();
void registerShapeBenchmarks();
void registerCheckBenchmarks();
// check --device against a fleet's reports (device_bench.cpp).
void registerDeviceBenchmarks();

// The bench run as a system process that only loads the catalog under `root` (debug log on) and
// exits: the library's own peak, beside the tool's.
constexpr const char kHostInitOption[] = "--host-init";
int hostInit(const char *root);

// Runs `words` (a program and its arguments, its output to /dev/null) once per iteration through
// the peak launcher and reports its time and its own peak resident memory, with `inputBytes` as
// the input the peak is set against: the counters input_MB, peak_MB and peak_per_input.
void measureChild(benchmark::State &state, std::vector<std::string> words, size_t inputBytes);

}  // namespace zangt::bench
