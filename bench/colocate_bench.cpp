// Colocation of a listed game's process under a fake device root: the entry point, and the
// two passes over its threads alone.
#include <string>
#include <vector>

#include "floors.h"
#include "harness.h"
#include "sched/colocate.h"
#include "zan_gt.h"

namespace zangt::bench {
namespace {

constexpr int kPid = 4000;
constexpr int kPerList = 40;

std::string colocateCatalog() {
  // Only the third list gets entries, so every listed app of this catalog is in that one.
  int perList[kWhiteListCount] = {0, 0, kPerList, 0, 0};
  return catalogXml(perList);
}

// Thread ids run up from kPid, so the first is the process's own id: 10 threads are 4000 to 4009.
void addProcess(const Device &device, int threads) {
  std::vector<int> tids;
  for (int i = 0; i < threads; ++i) tids.push_back(kPid + i);
  device.root().addProcess(kPid, tids);
}

void processStart(benchmark::State &state, int threads, bool logging) {
  Device device(colocateCatalog(), logging);
  addProcess(device, threads);
  // Takes index 20 of the 40 entries, so that a search from either end of the list has about half
  // of it to pass.
  std::string flattened = appFlattened(kPerList / 2, 1);
  const char *text = flattened.c_str();
  const char *root = device.root().path().c_str();
  compare(
      state, {.target = logging ? 0 : 1.1},
      [&] {
        // Hides the pointer's value from the compiler, so it cannot work out part of the call
        // ahead of the timed loop.
        benchmark::DoNotOptimize(text);
        activity_trigger_process_start(text, kPid);
      },
      [&] {
        benchmark::DoNotOptimize(text);
        floorProcessStart(text, kPid, root);
      });
  // Checks the thread added last, which a walk that stopped early would miss: with 100 threads,
  // proc/4099/sched_group_id must hold "4000".
  std::string last = "proc/" + std::to_string(kPid + threads - 1) + "/sched_group_id";
  if (device.root().readFile(last) != std::to_string(kPid)) state.SkipWithError("not written");
}

// Calls schedColocateProcess directly, so the cost of activity_trigger_process_start around it
// stays out. Both results start at -1, so a path that never ran counts as failed.
void colocateWalk(benchmark::State &state, int threads) {
  Device device(colocateCatalog(), false);
  addProcess(device, threads);
  std::string flattened = appFlattened(kPerList / 2, 1);
  const char *root = device.root().path().c_str();
  int libraryResult = -1, floorResult = -1;
  compare(
      state, {.target = 1.1},
      [&] {
        libraryResult = schedColocateProcess(ColocateRequest{flattened.c_str(), kPid});
      },
      [&] { floorResult = floorColocateWalk(root, kPid); });
  if (libraryResult != 0 || floorResult != 0) state.SkipWithError("the walk failed");
}

}  // namespace

void registerColocateBenchmarks() {
  for (bool logging : {false, true}) {
    for (int threads : {1, 10, 100}) {
      std::string name = "activity_trigger_process_start/" + std::to_string(threads) + "_threads" +
                         (logging ? "/log" : "");
      benchmark::RegisterBenchmark(name.c_str(), processStart, threads, logging)->UseManualTime();
    }
  }
  // Three sizes a factor of ten apart separate the fixed cost of a call from the cost per thread.
  for (int threads : {1, 10, 100}) {
    std::string name = "schedColocateProcess/" + std::to_string(threads) + "_threads";
    benchmark::RegisterBenchmark(name.c_str(), colocateWalk, threads)->UseManualTime();
  }
}

}  // namespace zangt::bench
