#include "diff/catalog_diff.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "common/flattened.h"

namespace zangt::tool {
namespace {

using Records = std::vector<ListEntry>;
// An entry's compared fields: activity and version, null for any or not compared.
using Key = std::pair<Field, Field>;

Key keyOf(WhiteListId list, const ListEntry &entry) {
  return {comparesActivity(list) ? entry.activity : Field(),
          comparesVersion(list) ? entry.version : Field()};
}

// Can some host string match the entry? The shortest string it could match, split as the
// library splits the host's strings, must give back the entry's own fields: an empty field, a
// "/" inside one or text past what the host's copy holds never comes back.
bool reachable(WhiteListId list, const std::string &package, const Key &key) {
  const int required = static_cast<int>(schema::kLists[list].required);
  const Field *fields[] = {&key.first, &key.second};
  std::string flattened = package;
  for (int k = 1; k < required; ++k) flattened += "/" + fields[k - 1]->value_or("x");
  FlattenedCopy copy;
  FlattenedTokens tokens = splitFlattened(flattened.c_str(), copy);
  if (tokenCount(tokens) != required || package != tokens.package) return false;
  const char *got[] = {tokens.activity, tokens.version};
  for (int k = 1; k < required; ++k) {
    if (*fields[k - 1] && **fields[k - 1] != got[k - 1]) return false;
  }
  return true;
}

// The entries of one app in one list, on each side, in catalog order.
struct AppEntries {
  std::string package;
  std::vector<size_t> was, is;
};

std::vector<AppEntries> byApp(const Records &old, const Records &now) {
  std::vector<AppEntries> apps;
  std::unordered_map<std::string, size_t> index;
  auto add = [&](const std::string &package) -> AppEntries & {
    auto [it, fresh] = index.emplace(package, apps.size());
    if (fresh) apps.push_back({package, {}, {}});
    return apps[it->second];
  };
  for (size_t i = 0; i < old.size(); ++i) add(old[i].package).was.push_back(i);
  for (size_t j = 0; j < now.size(); ++j) add(now[j].package).is.push_back(j);
  return apps;
}

// The app's reach: the patterns of its entries that no other pattern holds, in catalog order.
// `gives[k]` is set when the k-th entry gives one of them (its first occurrence).
std::vector<Pattern> reachOf(WhiteListId list, const Records &records,
                             const std::vector<size_t> &entries, std::vector<bool> &gives) {
  const std::string *package = entries.empty() ? nullptr : &records[entries[0]].package;
  std::vector<Key> keys;
  std::vector<bool> live;
  bool any = false;
  std::unordered_set<std::string> anyVersion, anyActivity;  // (A, *) and (*, V)
  for (size_t i : entries) {
    keys.push_back(keyOf(list, records[i]));
    const Key &key = keys.back();
    live.push_back(reachable(list, *package, key));
    if (!live.back()) continue;
    if (!key.first && !key.second) any = true;
    if (key.first && !key.second) anyVersion.insert(*key.first);
    if (!key.first && key.second) anyActivity.insert(*key.second);
  }
  auto inside = [&](const Key &key) {
    if (any) return key.first || key.second;
    return key.first && key.second &&
           (anyVersion.count(*key.first) || anyActivity.count(*key.second));
  };
  std::vector<Pattern> reach;
  std::set<Key> seen;
  gives.assign(entries.size(), false);
  for (size_t k = 0; k < entries.size(); ++k) {
    if (!live[k] || inside(keys[k]) || !seen.insert(keys[k]).second) continue;
    gives[k] = true;
    reach.push_back({keys[k].first, keys[k].second, records[entries[k]].line});
  }
  return reach;
}

std::vector<Pattern> missingFrom(const std::vector<Pattern> &from, const std::vector<Pattern> &in) {
  std::set<Key> keys;
  for (const Pattern &p : in) keys.emplace(p.activity, p.version);
  std::vector<Pattern> missing;
  for (const Pattern &p : from) {
    if (!keys.count({p.activity, p.version})) missing.push_back(p);
  }
  return missing;
}

// The same app's entries when its reach is unchanged: every entry one side has and the other
// lacks changes nothing, nor does one that is the same without effect in both.
void silentEdits(WhiteListId list, const Records &old, const Records &now, const AppEntries &app,
                 const std::vector<bool> &oldGives, const std::vector<bool> &newGives,
                 std::vector<EntryEdit> &out) {
  auto sorted = [&](const Records &records, const std::vector<size_t> &entries) {
    std::vector<size_t> order(entries.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return keyOf(list, records[entries[a]]) < keyOf(list, records[entries[b]]);
    });
    return order;
  };
  std::vector<size_t> a = sorted(old, app.was), b = sorted(now, app.is);
  std::vector<bool> oldPaired(a.size()), newPaired(b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const ListEntry &was = old[app.was[a[i]]], &is = now[app.is[b[j]]];
    Key x = keyOf(list, was), y = keyOf(list, is);
    if (x < y) {
      ++i;
    } else if (y < x) {
      ++j;
    } else {
      oldPaired[a[i]] = newPaired[b[j]] = true;
      if (!oldGives[a[i]] && !newGives[b[j]])
        out.push_back({EntryEditKind::Shadowed, list, was, is.line});
      ++i, ++j;
    }
  }
  for (size_t k = 0; k < app.was.size(); ++k) {
    if (!oldPaired[k]) out.push_back({EntryEditKind::Removed, list, old[app.was[k]], 0});
  }
  for (size_t k = 0; k < app.is.size(); ++k) {
    if (!newPaired[k]) out.push_back({EntryEditKind::Added, list, now[app.is[k]], 0});
  }
}

void diffList(WhiteListId list, const Records &old, const Records &now, CatalogDiff &diff) {
  for (const AppEntries &app : byApp(old, now)) {
    std::vector<bool> oldGives, newGives;
    AppChange change{AppChangeKind::Changed, list, app.package, {}, {}, {}, {}};
    change.before = reachOf(list, old, app.was, oldGives);
    change.after = reachOf(list, now, app.is, newGives);
    change.removed = missingFrom(change.before, change.after);
    change.added = missingFrom(change.after, change.before);
    if (change.removed.empty() && change.added.empty()) {
      silentEdits(list, old, now, app, oldGives, newGives, diff.silent);
      continue;
    }
    if (change.before.empty()) change.kind = AppChangeKind::Gained;
    if (change.after.empty()) change.kind = AppChangeKind::Lost;
    diff.apps.push_back(std::move(change));
  }
}

struct Effective {
  ScaleValue values[schema::kScaleTypeCount];
};

// Each activity a host string can name, with the value of each scale the last record gives.
// This follows the library's lookup (the last record naming the activity with a value decides)
// instead of asking it per activity, which is quadratic over tens of thousands of activities.
void effectiveScales(const std::vector<ScaleRecord> &records,
                     std::unordered_map<std::string, Effective> &out,
                     std::vector<std::string> &order) {
  for (const ScaleRecord &record : records) {
    if (!record.activity || !reachable(kAnimTriggerApps, "x", {record.activity, Field()})) continue;
    auto [it, fresh] = out.try_emplace(*record.activity);
    if (fresh) order.push_back(*record.activity);
    for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type) {
      if (record.scales[type]) it->second.values[type] = {true, *record.scales[type], record.line};
    }
  }
}

}  // namespace

CatalogDiff diffCatalogs(const LibraryCatalog &before, const LibraryCatalog &after) {
  CatalogDiff diff;
  diff.acceptanceChanged = before.accepted != after.accepted;
  for (WhiteListId list = 0; list < kWhiteListCount; ++list)
    diffList(list, before.lists[list], after.lists[list], diff);

  std::unordered_map<std::string, Effective> was, is;
  std::vector<std::string> activities, oldOnly;
  effectiveScales(after.scales, is, activities);
  effectiveScales(before.scales, was, oldOnly);
  for (std::string &activity : oldOnly) {
    if (!is.count(activity)) activities.push_back(std::move(activity));
  }
  // The packages listed for each activity, in list order, each once.
  std::unordered_map<std::string, std::vector<std::string>> listedFor[2];
  for (int side = 0; side < 2; ++side) {
    for (const ListEntry &entry : (side ? after : before).lists[kAnimTriggerApps]) {
      if (!entry.activity) continue;
      std::vector<std::string> &packages = listedFor[side][*entry.activity];
      if (std::find(packages.begin(), packages.end(), entry.package) == packages.end())
        packages.push_back(entry.package);
    }
  }
  for (const std::string &activity : activities) {
    static const Effective kNone;
    auto of = [&](const std::unordered_map<std::string, Effective> &side) -> const Effective & {
      auto it = side.find(activity);
      return it == side.end() ? kNone : it->second;
    };
    const Effective &old = of(was), &now = of(is);
    for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type) {
      float x = hostValue(old.values[type]), y = hostValue(now.values[type]);
      if (x == y || (isnan(x) && isnan(y))) continue;
      std::vector<std::string> packages;
      for (int side = 1; side >= 0 && packages.empty(); --side) {
        auto listed = listedFor[side].find(activity);
        if (listed != listedFor[side].end()) packages = listed->second;
      }
      diff.scales.push_back(
          {activity, type, old.values[type], now.values[type], std::move(packages)});
    }
  }
  return diff;
}

bool hostSeesChange(const CatalogDiff &diff) {
  return diff.acceptanceChanged || !diff.apps.empty() || !diff.scales.empty();
}

DiffCounts countChanges(const CatalogDiff &diff) {
  DiffCounts counts;
  std::unordered_set<std::string> packages;
  for (const AppChange &change : diff.apps) {
    packages.insert(change.package);
    ++counts.lists[change.list][static_cast<int>(change.kind)];
  }
  counts.apps = packages.size();
  counts.scales = diff.scales.size();
  return counts;
}

bool comparesActivity(WhiteListId list) { return schema::comparesActivity(schema::kLists[list]); }
bool comparesVersion(WhiteListId list) { return schema::comparesVersion(schema::kLists[list]); }

float hostValue(const ScaleValue &value) {
  return value.given ? schema::scaleFromText(value.text.c_str()) : schema::kScaleNotGiven;
}

}  // namespace zangt::tool
