#include "diff/scale_diff.h"

#include <math.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "diff/entry_reach.h"
#include "diff/small_set.h"

namespace zangt::tool {
namespace {

// The record that gives each scale of an activity: the last one that gives it.
struct Effective {
  const ScaleRecord *by[schema::kScaleTypeCount] = {};
};
using EffectiveScales = std::unordered_map<std::string_view, Effective>;

ScaleValue valueOf(const Effective &effective, int type) {
  const ScaleRecord *record = effective.by[type];
  if (!record) return {};
  return {true, *record->scales[type], record->line};
}

float callerValueOf(const Effective &effective, int type) {
  const ScaleRecord *record = effective.by[type];
  return record ? schema::scaleFromText(record->scales[type]->c_str()) : schema::kScaleNotGiven;
}

// Each activity the system process's strings can name, with the record that gives each scale. This
// follows the library's lookup (the last record naming the activity with a value decides) instead
// of asking it per activity, which is quadratic over tens of thousands of activities.
void effectiveScales(const std::vector<ScaleRecord> &records, EffectiveScales &out,
                     std::vector<std::string_view> &order, std::string &flattened) {
  static const std::string kAnyPackage = "x";
  out.reserve(records.size());
  for (const ScaleRecord &record : records) {
    if (!record.activity ||
        !reachable(kAnimTriggerApps, kAnyPackage, {&*record.activity, nullptr}, flattened))
      continue;
    auto [it, fresh] = out.try_emplace(*record.activity);
    if (fresh) order.push_back(*record.activity);
    for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type) {
      if (record.scales[type]) it->second.by[type] = &record;
    }
  }
}

// The packages AnimTriggerApps lists for each changed activity, in list order, each once:
// the new file's when it lists the activity, else the old one's.
void namePackages(const LibraryCatalog &before, const LibraryCatalog &after,
                  std::vector<ScaleChange> &changes) {
  if (changes.empty()) return;
  struct Listed {
    std::vector<const std::string *> packages[2];
    TextSet seen[2];  // as they come: a set scans until it holds many
  };
  std::unordered_map<std::string_view, Listed> listed;
  for (const ScaleChange &change : changes) listed.try_emplace(change.activity);
  for (int side = 0; side < 2; ++side) {
    for (const ListEntry &entry : (side ? after : before).lists[kAnimTriggerApps]) {
      if (!entry.activity) continue;
      auto found = listed.find(*entry.activity);
      if (found != listed.end() && found->second.seen[side].insert(&entry.package))
        found->second.packages[side].push_back(&entry.package);
    }
  }
  for (ScaleChange &change : changes) {
    const Listed &of = listed.at(change.activity);
    for (const std::string *package : of.packages[of.packages[1].empty() ? 0 : 1])
      change.packages.push_back(*package);
  }
}

}  // namespace

void diffScales(const LibraryCatalog &before, const LibraryCatalog &after,
                std::vector<ScaleChange> &changes) {
  EffectiveScales was, is;
  std::vector<std::string_view> activities, oldOnly;
  std::string flattened;
  effectiveScales(after.scales, is, activities, flattened);
  effectiveScales(before.scales, was, oldOnly, flattened);
  for (std::string_view activity : oldOnly) {
    if (!is.count(activity)) activities.push_back(activity);
  }
  for (std::string_view activity : activities) {
    static const Effective kNone;
    auto of = [&](const EffectiveScales &side) -> const Effective & {
      auto it = side.find(activity);
      return it == side.end() ? kNone : it->second;
    };
    const Effective &old = of(was), &now = of(is);
    for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type) {
      float x = callerValueOf(old, type), y = callerValueOf(now, type);
      if (x == y || (isnan(x) && isnan(y))) continue;
      changes.push_back({std::string(activity), type, valueOf(old, type), valueOf(now, type), {}});
    }
  }
  namePackages(before, after, changes);
}

float callerValue(const ScaleValue &value) {
  return value.given ? schema::scaleFromText(value.text.c_str()) : schema::kScaleNotGiven;
}

}  // namespace zangt::tool
