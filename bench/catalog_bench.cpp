// The catalog load against libxml2's own parse and attribute reads, and the heap the loaded
// catalog holds.
#include <string>

#include "floors.h"
#include "harness.h"
#include "zan_gt.h"

namespace zangt::bench {
namespace {

// The entries spread evenly over the five lists.
void load(benchmark::State &state, int entries, bool logging) {
  int perList[kWhiteListCount];
  for (int &count : perList) count = entries / kWhiteListCount;
  Device device(catalogXml(perList), logging);
  std::string path = device.root().catalogPath();
  int libraryResult = -1, floorResult = -1;
  compare(
      state, {.target = logging ? 0 : 1.3}, [&] { libraryResult = parseWhiteListedAppsXml(); },
      [&] { floorResult = floorCatalogLoad(path.c_str()); });
  if (libraryResult != 0 || floorResult <= 0) state.SkipWithError("the load failed");

  // Each load replaced the one before, so the lists hold one load's records.
  CatalogMemory memory = loadedCatalogMemory();
  if (memory.entries != static_cast<size_t>(entries)) state.SkipWithError("wrong record count");
  double perEntry = memory.entries ? 1.0 / memory.entries : 0;
  double target = 2.0 * memory.stringBytes + sizeof(void *) * memory.fields;
  state.counters["heap_per_entry"] = memory.heapBytes * perEntry;
  state.counters["string_bytes_per_entry"] = memory.stringBytes * perEntry;
  state.counters["heap_target_per_entry"] = target * perEntry;
  state.counters["heap_ratio"] = target > 0 ? memory.heapBytes / target : 0;
}

}  // namespace

void registerCatalogBenchmarks() {
  for (bool logging : {false, true}) {
    for (int entries : {10, 1000, 10000}) {
      std::string name = "parseWhiteListedAppsXml/" + std::to_string(entries) + "_entries" +
                         (logging ? "/log" : "");
      benchmark::RegisterBenchmark(name.c_str(), load, entries, logging)->UseManualTime();
    }
  }
}

}  // namespace zangt::bench
