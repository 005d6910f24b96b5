// The catalog load against libxml2's own parse and attribute reads, for a clean catalog and
// for one broken throughout, and the heap the loaded catalog holds.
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
      state, {.target = logging ? 0 : 1.15}, [&] { libraryResult = parseWhiteListedAppsXml(); },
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

// A catalog damaged throughout: `tags` start tags that never close, about 46 bytes each, so
// that the reader reports several errors per tag.
std::string damagedXml(int tags) {
  std::string xml = "<AppCatalog>\n<GameTriggerApps>\n";
  for (int i = 0; i < tags; ++i)
    xml += "<AppAttributes PackageName=\"com.app" + std::to_string(i) + "\" <\n";
  return xml + "</GameTriggerApps>\n</AppCatalog>\n";
}

void loadDamaged(benchmark::State &state, int tags) {
  Device device(damagedXml(tags), false);
  std::string path = device.root().catalogPath();
  int libraryResult = -1, floorResult = -1;
  compare(
      state, {.target = 1.15}, [&] { libraryResult = parseWhiteListedAppsXml(); },
      [&] { floorResult = floorCatalogLoad(path.c_str()); });
  if (libraryResult != 0 || floorResult < 0) state.SkipWithError("the load failed");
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
  // About 0.6 s a parse: a few pairs give the median.
  benchmark::RegisterBenchmark("parseWhiteListedAppsXml/damaged_300000_tags", loadDamaged, 300000)
      ->UseManualTime()
      ->Iterations(5);
}

}  // namespace zangt::bench
