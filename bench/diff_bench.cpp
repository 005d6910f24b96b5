// zan-gt diff's comparison of two catalogs as the library holds them, against sorting both
// sides' entries, the least work that pairs up two lists: catalogs spread over many apps, one
// app with every entry, and many scale activities.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "diff/catalog_diff.h"
#include "harness.h"

namespace zangt::bench {
namespace {

using tool::LibraryCatalog;

// Spread deals the entries out over the lists, OneApp puts them all under one package in one list,
// and Scales makes the scale records the only difference between the sides.
enum class Shape { Spread, OneApp, Scales };

// `entries` records; the new side changes every tenth.
LibraryCatalog catalogOf(Shape shape, int entries, bool edited) {
  LibraryCatalog catalog;
  catalog.accepted = true;
  for (int i = 0; i < entries; ++i) {
    // Adding `entries` takes the edited version out of the range of the plain ones: with 20000
    // entries, record 10 goes from "10" to "20010", which no other record has.
    std::string version = std::to_string(edited && i % 10 == 0 ? i + entries : i);
    switch (shape) {
      case Shape::Spread:
        catalog.lists[i % kWhiteListCount].push_back(
            {appPackage(i), appActivity(i), version, i + 1});
        break;
      case Shape::OneApp:
        catalog.lists[kGameTriggerApps].push_back({"com.big", appActivity(i), version, i + 1});
        break;
      case Shape::Scales:
        // The version stays empty, so the list entries are the same on both sides; the edit goes
        // into the first scale below, "0.5" to "2" in every tenth record.
        catalog.lists[kAnimTriggerApps].push_back({appPackage(i), appActivity(i), "", i + 1});
        catalog.scales.push_back(
            {appActivity(i), {edited && i % 10 == 0 ? "2" : "0.5", {}, {}}, i + 1});
        break;
    }
  }
  return catalog;
}

// Sorts each side by itself and pairs nothing up. The keys are pointers into the catalogs, so no
// string is copied and the catalogs must outlive the sort.
size_t floorSort(const LibraryCatalog (&catalogs)[2]) {
  using Key = std::tuple<const std::string *, const tool::Field *, const tool::Field *>;
  size_t count = 0;
  for (const LibraryCatalog &catalog : catalogs) {
    std::vector<Key> keys;
    for (const auto &list : catalog.lists) {
      for (const tool::ListEntry &e : list) keys.emplace_back(&e.package, &e.activity, &e.version);
    }
    for (const tool::ScaleRecord &r : catalog.scales)
      keys.emplace_back(&r.activity.value(), &r.scales[0], &r.scales[1]);
    // Compares what the pointers refer to; comparing the tuples themselves would order them by
    // address.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
      return std::tie(*std::get<0>(a), *std::get<1>(a), *std::get<2>(a)) <
             std::tie(*std::get<0>(b), *std::get<1>(b), *std::get<2>(b));
    });
    count += keys.size();
  }
  // The count gives the caller a result that depends on the work, and 0 would mean that there was
  // nothing to sort.
  return count;
}

void diff(benchmark::State &state, Shape shape, int entries) {
  // Both catalogs are built once, before compare(), so neither path is charged for making them.
  const LibraryCatalog catalogs[2] = {catalogOf(shape, entries, false),
                                      catalogOf(shape, entries, true)};
  size_t changes = 0, sorted = 0;
  compare(
      state, {.target = 2.0},
      [&] {
        tool::CatalogDiff result = tool::diffCatalogs(catalogs[0], catalogs[1]);
        changes = result.apps.size() + result.scales.size();
      },
      [&] { sorted = floorSort(catalogs); });
  // The sides differ by construction, in 2000 records of 20000, so a diff without changes means
  // the comparison did not work.
  if (changes == 0 || sorted == 0) state.SkipWithError("no change found");
}

}  // namespace

void registerDiffBenchmarks() {
  const struct {
    const char *name;
    Shape shape;
    int entries;
  } kRows[] = {{"diffCatalogs/100000_entries", Shape::Spread, 100000},
               {"diffCatalogs/one_app_20000_entries", Shape::OneApp, 20000},
               {"diffCatalogs/20000_scale_activities", Shape::Scales, 20000}};
  for (const auto &row : kRows) {
    benchmark::RegisterBenchmark(row.name, diff, row.shape, row.entries)
        ->UseManualTime()
        ->Iterations(5);
  }
}

}  // namespace zangt::bench
