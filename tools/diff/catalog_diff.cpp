#include "diff/catalog_diff.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/catalog_schema.h"
#include "cli/output.h"
#include "probe/scale_types.h"

namespace zangt::tool {
namespace {

// What an app listed in each list gets from the host, by list id.
const char *const kGets[kWhiteListCount] = {"resolution override", "the profile", "colocation",
                                            "catalog scales", "network value 0"};

using Records = std::vector<ListEntry>;

// An empty package, or an empty text where the host's string always carries the token.
bool matchesNothing(WhiteListId list, const ListEntry &e) {
  return e.package.empty() || (comparesActivity(list) && e.activity && e.activity->empty()) ||
         (comparesVersion(list) && e.version && e.version->empty());
}

bool fieldCovers(bool compared, const Field &wide, const Field &narrow) {
  return !compared || !wide || wide == narrow;
}

// Does every string that `narrow` matches also match `wide`?
bool covers(WhiteListId list, const ListEntry &wide, const ListEntry &narrow) {
  if (matchesNothing(list, narrow)) return true;
  return !matchesNothing(list, wide) && wide.package == narrow.package &&
         fieldCovers(comparesActivity(list), wide.activity, narrow.activity) &&
         fieldCovers(comparesVersion(list), wide.version, narrow.version);
}

bool sameEntry(WhiteListId list, const ListEntry &a, const ListEntry &b) {
  return a.package == b.package && (!comparesActivity(list) || a.activity == b.activity) &&
         (!comparesVersion(list) || a.version == b.version);
}

// One catalog's records of a list, indexed by package: only records of one package cover,
// shadow or pair with one another.
struct Side {
  const Records &records;
  std::unordered_map<std::string, std::vector<size_t>> byPackage;
  std::vector<bool> shadowed;
};

// The indices of the records of `package`, in catalog order.
const std::vector<size_t> &samePackage(const Side &side, const std::string &package) {
  static const std::vector<size_t> kNone;
  auto it = side.byPackage.find(package);
  return it == side.byPackage.end() ? kNone : it->second;
}

bool coveredBy(WhiteListId list, const Side &side, const ListEntry &entry) {
  const std::vector<size_t> &same = samePackage(side, entry.package);
  return matchesNothing(list, entry) || std::any_of(same.begin(), same.end(), [&](size_t k) {
           return covers(list, side.records[k], entry);
         });
}

// No effect in its own list: it matches nothing, another record matches more, or an earlier
// one matches the same.
bool shadowed(WhiteListId list, const Side &side, size_t index) {
  const ListEntry &entry = side.records[index];
  if (matchesNothing(list, entry)) return true;
  for (size_t j : samePackage(side, entry.package)) {
    if (j == index || !covers(list, side.records[j], entry)) continue;
    if (j < index || !covers(list, entry, side.records[j])) return true;
  }
  return false;
}

Side sideOf(WhiteListId list, const Records &records) {
  Side side{records, {}, {}};
  for (size_t i = 0; i < records.size(); ++i) side.byPackage[records[i].package].push_back(i);
  for (size_t i = 0; i < records.size(); ++i) side.shadowed.push_back(shadowed(list, side, i));
  return side;
}

int sharedFields(WhiteListId list, const ListEntry &a, const ListEntry &b) {
  return (comparesActivity(list) && a.activity == b.activity) +
         (comparesVersion(list) && a.version == b.version);
}

void diffList(WhiteListId list, const Records &old, const Records &now,
              std::vector<EntryChange> &out) {
  const Side was = sideOf(list, old), is = sideOf(list, now);
  std::vector<bool> oldPaired(old.size()), newPaired(now.size());
  auto lossMatters = [&](size_t i) { return !was.shadowed[i] && !coveredBy(list, is, old[i]); };
  auto gainMatters = [&](size_t j) { return !is.shadowed[j] && !coveredBy(list, was, now[j]); };
  for (size_t i = 0; i < old.size(); ++i) {
    for (size_t j : samePackage(is, old[i].package)) {
      if (newPaired[j] || !sameEntry(list, old[i], now[j])) continue;
      oldPaired[i] = newPaired[j] = true;
      if (was.shadowed[i] && is.shadowed[j])
        out.push_back({ChangeKind::Shadowed, list, old[i], now[j], false});
      break;
    }
  }
  // An edited entry keeps its package: pair it with the new entry that keeps most of its fields.
  for (size_t i = 0; i < old.size(); ++i) {
    if (oldPaired[i]) continue;
    int best = -1, bestShared = -1;
    for (size_t j : samePackage(is, old[i].package)) {
      if (newPaired[j]) continue;
      int shared = sharedFields(list, old[i], now[j]);
      if (shared > bestShared) best = static_cast<int>(j), bestShared = shared;
    }
    if (best < 0) continue;
    oldPaired[i] = newPaired[best] = true;
    bool effect = lossMatters(i) || gainMatters(static_cast<size_t>(best));
    out.push_back({ChangeKind::Changed, list, old[i], now[best], effect});
  }
  for (size_t i = 0; i < old.size(); ++i) {
    if (!oldPaired[i]) out.push_back({ChangeKind::Removed, list, old[i], {}, lossMatters(i)});
  }
  for (size_t j = 0; j < now.size(); ++j) {
    if (!newPaired[j]) out.push_back({ChangeKind::Added, list, {}, now[j], gainMatters(j)});
  }
}

ScaleValue effective(const std::vector<ScaleRecord> &records, const std::string &activity,
                     int type) {
  ScaleValue value;
  for (const ScaleRecord &record : records) {
    if (record.activity == activity && record.scales[type])
      value = {true, *record.scales[type], record.line};
  }
  return value;
}

std::string fieldText(const Field &field) {
  if (!field) return "*";
  return field->empty() ? "\"\"" : *field;
}

std::string plural(size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

CatalogDiff diffCatalogs(const LibraryCatalog &before, const LibraryCatalog &after) {
  CatalogDiff diff;
  diff.acceptanceChanged = before.accepted != after.accepted;
  for (WhiteListId list = 0; list < kWhiteListCount; ++list)
    diffList(list, before.lists[list], after.lists[list], diff.entries);

  std::vector<std::string> activities;
  for (const auto *records : {&after.scales, &before.scales}) {
    for (const ScaleRecord &record : *records) {
      if (record.activity &&
          std::find(activities.begin(), activities.end(), *record.activity) == activities.end())
        activities.push_back(*record.activity);
    }
  }
  for (const std::string &activity : activities) {
    for (int type = 0; type < kScaleTypes; ++type) {
      ScaleChange change{activity, type, effective(before.scales, activity, type),
                         effective(after.scales, activity, type)};
      float was = hostValue(change.before), is = hostValue(change.after);
      if (was == is || (isnan(was) && isnan(is))) continue;
      diff.scales.push_back(change);
    }
  }
  return diff;
}

bool hostSeesChange(const CatalogDiff &diff) {
  return diff.acceptanceChanged || !diff.scales.empty() ||
         std::any_of(diff.entries.begin(), diff.entries.end(),
                     [](const EntryChange &c) { return c.effect; });
}

bool comparesActivity(WhiteListId list) { return schema::comparesActivity(schema::kLists[list]); }
bool comparesVersion(WhiteListId list) { return schema::comparesVersion(schema::kLists[list]); }

std::string entryText(WhiteListId list, const ListEntry &entry) {
  std::string text = entry.package.empty() ? "\"\"" : entry.package;
  if (comparesActivity(list)) text += "/" + fieldText(entry.activity);
  if (comparesVersion(list)) text += "/" + fieldText(entry.version);
  return text;
}

std::string changeText(WhiteListId list, const ListEntry &before, const ListEntry &after) {
  auto side = [](const Field &field, const char *name, const char *any) {
    return field ? std::string(name) + " " + fieldText(field) : std::string(any);
  };
  std::string text;
  auto add = [&](const Field &was, const Field &is, const char *name, const char *any) {
    if (was == is) return;
    text += (text.empty() ? "" : "; ") + side(was, name, any) + " -> " + side(is, name, any);
  };
  if (comparesActivity(list)) add(before.activity, after.activity, "ActivityName", "any activity");
  if (comparesVersion(list)) add(before.version, after.version, "VersionCode", "any version");
  return text;
}

float hostValue(const ScaleValue &value) {
  return value.given ? strtof(value.text.c_str(), nullptr) : -1.0f;
}

const char *scaleName(int type) {
  return type >= 0 && type < kScaleTypes ? kScaleTypeNames[type] : "?";
}

std::string scaleText(const ScaleValue &value) {
  return value.given ? formatFloat(hostValue(value)) : "none";
}

std::string summaryLine(const CatalogDiff &diff) {
  static const ChangeKind kDirections[] = {ChangeKind::Added, ChangeKind::Removed,
                                           ChangeKind::Changed};
  std::set<std::string> apps;
  std::string parts;
  for (WhiteListId list = 0; list < kWhiteListCount; ++list) {
    for (ChangeKind kind : kDirections) {
      std::set<std::string> packages;
      for (const EntryChange &c : diff.entries) {
        if (c.effect && c.list == list && c.kind == kind)
          packages.insert(kind == ChangeKind::Removed ? c.before.package : c.after.package);
      }
      if (packages.empty()) continue;
      apps.insert(packages.begin(), packages.end());
      const char *verb = kind == ChangeKind::Added     ? (packages.size() == 1 ? "gains" : "gain")
                         : kind == ChangeKind::Removed ? (packages.size() == 1 ? "loses" : "lose")
                         : packages.size() == 1        ? "changes where it gets"
                                                       : "change where they get";
      parts += (parts.empty() ? ": " : ", ") + std::to_string(packages.size()) + " " + verb + " " +
               kGets[list];
    }
  }
  return plural(apps.size(), "app changes", "apps change") + parts + "; " +
         plural(diff.scales.size(), "scale changes", "scales change");
}

}  // namespace zangt::tool
