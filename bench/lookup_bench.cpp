// isWhiteListed against a copy, a split and a strcmp scan of the same records.
#include <string>

#include "floors.h"
#include "harness.h"
#include "zan_gt.h"

namespace zangt::bench {
namespace {

// The hit is the middle record: a lookup walks half the list on average.
void lookup(benchmark::State &state, int records, bool hit, bool logging) {
  int perList[kWhiteListCount] = {records, 0, 0, 0, 0};
  Device device(catalogXml(perList), logging);
  std::string flattened = appFlattened(hit ? records / 2 : records + 1000, 3);
  const char *text = flattened.c_str();
  Records list = recordsOf(kResolutionOverrideApps);
  bool libraryResult = false, floorResult = true;
  compare(
      state, {.target = logging ? 0 : 1.15},
      [&] {
        benchmark::DoNotOptimize(text);
        libraryResult = isWhiteListed(text, kResolutionOverrideApps);
        benchmark::DoNotOptimize(libraryResult);
      },
      [&] {
        benchmark::DoNotOptimize(text);
        floorResult = floorLookup(text, list, 3);
        benchmark::DoNotOptimize(floorResult);
      });
  if (libraryResult != hit || floorResult != hit) state.SkipWithError("wrong lookup result");
}

}  // namespace

void registerLookupBenchmarks() {
  for (bool logging : {false, true}) {
    for (bool hit : {true, false}) {
      for (int records : {10, 100, 1000, 10000}) {
        std::string name = std::string("isWhiteListed/") + (hit ? "hit/" : "miss/") +
                           std::to_string(records) + (logging ? "/log" : "");
        benchmark::RegisterBenchmark(name.c_str(), lookup, records, hit, logging)->UseManualTime();
      }
    }
  }
}

}  // namespace zangt::bench
