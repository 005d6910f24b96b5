#include "diff/catalog_diff.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "cli/sent_strings.h"
#include "common/flattened.h"

namespace zangt::tool {
namespace {

using Records = std::vector<ListEntry>;

// An entry's compared fields, pointing into its record: null for any or not compared. Nothing
// is copied until a change is found.
struct EntryKey {
  const std::string *activity = nullptr, *version = nullptr;
};

bool sameField(const std::string *a, const std::string *b) {
  return a == b || (a && b && *a == *b);
}
bool operator==(const EntryKey &a, const EntryKey &b) {
  return sameField(a.activity, b.activity) && sameField(a.version, b.version);
}
// As Field orders: any (null) first.
int compareFields(const std::string *a, const std::string *b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return a->compare(*b);
}
bool operator<(const EntryKey &a, const EntryKey &b) {
  int activity = compareFields(a.activity, b.activity);
  return activity ? activity < 0 : compareFields(a.version, b.version) < 0;
}
size_t hashField(const std::string *field) {
  return field ? std::hash<std::string_view>()(*field) : 0x9e3779b9u;
}
struct EntryKeyHash {
  size_t operator()(const EntryKey &key) const {
    return hashField(key.activity) * 31 + hashField(key.version);
  }
};
struct ViewHash {
  size_t operator()(const std::string *text) const { return hashField(text); }
};
struct ViewEqual {
  bool operator()(const std::string *a, const std::string *b) const { return *a == *b; }
};

Field fieldOf(const std::string *field) { return field ? Field(*field) : Field(); }

EntryKey keyOf(WhiteListId list, const ListEntry &entry) {
  return {comparesActivity(list) && entry.activity ? &*entry.activity : nullptr,
          comparesVersion(list) && entry.version ? &*entry.version : nullptr};
}

// A set that scans a short list and hashes a long one: most apps have an entry or two in a
// list, and a set of their own for each would cost more than the comparison.
template <typename T, typename Hash, typename Equal>
class SmallSet {
 public:
  bool contains(const T &item) const {
    if (hashed_) return hashed_->count(item) != 0;
    for (const T &held : items_) {
      if (Equal()(held, item)) return true;
    }
    return false;
  }
  // Whether `item` was not held before.
  bool insert(const T &item) {
    if (hashed_) return hashed_->insert(item).second;
    if (contains(item)) return false;
    items_.push_back(item);
    if (items_.size() > kScanned) hashed_.emplace(items_.begin(), items_.end());
    return true;
  }
  // Empties the set for at most `expected` items: hashed from the start when they are many.
  void clear(size_t expected) {
    items_.clear();
    hashed_.reset();
    if (expected <= kScanned) return;
    hashed_.emplace();
    hashed_->reserve(expected);
  }

 private:
  static constexpr size_t kScanned = 16;
  std::vector<T> items_;
  std::optional<std::unordered_set<T, Hash, Equal>> hashed_;
};
struct EntryKeyEqual {
  bool operator()(const EntryKey &a, const EntryKey &b) const { return a == b; }
};
using EntryKeySet = SmallSet<EntryKey, EntryKeyHash, EntryKeyEqual>;
using TextSet = SmallSet<const std::string *, ViewHash, ViewEqual>;

// What one list's comparison reuses from app to app, so that an app costs no allocation.
struct Scratch {
  std::string flattened;
  std::vector<EntryKey> keys;
  std::vector<char> live;
  TextSet anyVersion, anyActivity;  // (A, *) and (*, V)
  EntryKeySet seen[2];              // the reach of each side
  std::vector<size_t> reach[2];     // positions in the app's entries, in catalog order
  std::vector<char> gives[2];       // by position: the entry gives a pattern of the reach
  std::vector<size_t> order[2];     // positions sorted by key, for the pairing of entries
};

// Can some string the system process sends match the entry? The shortest string it could match,
// split as the library splits the system process's strings, must give back the entry's own fields:
// an empty field, a "/" inside one or text past what the system process's copy holds never comes
// back.
bool reachable(WhiteListId list, const std::string &package, const EntryKey &key,
               std::string &flattened) {
  // Nor do names and version codes the system process never sends, which check warns of.
  if (!packageNameFault(package).empty() || (key.activity && !activityNameSent(*key.activity)) ||
      (key.version && !versionCodeSent(*key.version)))
    return false;
  const int required = static_cast<int>(schema::kLists[list].required);
  const std::string *fields[] = {key.activity, key.version};
  flattened = package;
  for (int k = 1; k < required; ++k) {
    flattened += '/';
    flattened += fields[k - 1] ? *fields[k - 1] : "x";
  }
  FlattenedCopy copy;
  FlattenedTokens tokens = splitFlattened(flattened.c_str(), copy);
  if (tokenCount(tokens) != required || package != tokens.package) return false;
  const char *got[] = {tokens.activity, tokens.version};
  for (int k = 1; k < required; ++k) {
    if (fields[k - 1] && *fields[k - 1] != got[k - 1]) return false;
  }
  return true;
}

// Each list's entries grouped by app, apps in order of first appearance (the old side's
// first), each app's entries in catalog order: one flat array a side.
struct Apps {
  std::vector<const std::string *> packages;
  std::vector<size_t> start[2];  // app k's entries are entries[s][start[s][k] .. start[s][k+1])
  std::vector<size_t> entries[2];
};

Apps byApp(const Records &old, const Records &now) {
  const Records *sides[] = {&old, &now};
  Apps apps;
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(old.size() + now.size());
  std::vector<size_t> appOf[2];
  for (int s = 0; s < 2; ++s) {
    appOf[s].reserve(sides[s]->size());
    for (const ListEntry &entry : *sides[s]) {
      auto [it, fresh] = index.emplace(entry.package, apps.packages.size());
      if (fresh) apps.packages.push_back(&entry.package);
      appOf[s].push_back(it->second);
    }
  }
  for (int s = 0; s < 2; ++s) {
    std::vector<size_t> &start = apps.start[s];
    start.assign(apps.packages.size() + 1, 0);
    for (size_t app : appOf[s]) ++start[app + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<size_t> next(start.begin(), start.end() - 1);
    apps.entries[s].resize(appOf[s].size());
    for (size_t i = 0; i < appOf[s].size(); ++i) apps.entries[s][next[appOf[s][i]]++] = i;
  }
  return apps;
}

// One app's entries on one side.
struct Span {
  const Records &records;
  const size_t *first;
  size_t size;
  const ListEntry &operator[](size_t k) const { return records[first[k]]; }
};

// The app's reach: the positions of its entries whose pattern no other pattern holds, each
// pattern once, in catalog order, into scratch.reach[side] (and gives[side] by position).
void reachOf(WhiteListId list, const Span &entries, int side, Scratch &scratch) {
  std::vector<EntryKey> &keys = scratch.keys;
  std::vector<char> &live = scratch.live;
  keys.clear();
  live.clear();
  scratch.anyVersion.clear(entries.size);
  scratch.anyActivity.clear(entries.size);
  bool any = false;
  for (size_t k = 0; k < entries.size; ++k) {
    keys.push_back(keyOf(list, entries[k]));
    const EntryKey &key = keys.back();
    live.push_back(reachable(list, entries[k].package, key, scratch.flattened));
    if (!live.back()) continue;
    if (!key.activity && !key.version) any = true;
    if (key.activity && !key.version) scratch.anyVersion.insert(key.activity);
    if (!key.activity && key.version) scratch.anyActivity.insert(key.version);
  }
  auto inside = [&](const EntryKey &key) {
    if (any) return key.activity || key.version;
    return key.activity && key.version &&
           (scratch.anyVersion.contains(key.activity) || scratch.anyActivity.contains(key.version));
  };
  EntryKeySet &seen = scratch.seen[side];
  seen.clear(entries.size);
  scratch.reach[side].clear();
  scratch.gives[side].assign(entries.size, 0);
  for (size_t k = 0; k < entries.size; ++k) {
    if (!live[k] || inside(keys[k]) || !seen.insert(keys[k])) continue;
    scratch.gives[side][k] = 1;
    scratch.reach[side].push_back(k);
  }
}

std::vector<Pattern> patternsOf(WhiteListId list, const Span &entries,
                                const std::vector<size_t> &positions) {
  std::vector<Pattern> patterns;
  patterns.reserve(positions.size());
  for (size_t k : positions) {
    EntryKey key = keyOf(list, entries[k]);
    patterns.push_back({fieldOf(key.activity), fieldOf(key.version), entries[k].line});
  }
  return patterns;
}

// The patterns of `side`'s reach that the other side's reach lacks.
std::vector<Pattern> missingFrom(WhiteListId list, const Span &entries, int side,
                                 const Scratch &scratch) {
  std::vector<size_t> missing;
  for (size_t k : scratch.reach[side]) {
    if (!scratch.seen[1 - side].contains(keyOf(list, entries[k]))) missing.push_back(k);
  }
  return patternsOf(list, entries, missing);
}

bool reachesDiffer(WhiteListId list, const Span (&spans)[2], const Scratch &scratch) {
  for (int side = 0; side < 2; ++side) {
    for (size_t k : scratch.reach[side]) {
      if (!scratch.seen[1 - side].contains(keyOf(list, spans[side][k]))) return true;
    }
  }
  return false;
}

// The same app's entries when its reach is unchanged: every entry one side has and the other
// lacks changes nothing, nor does one that is the same without effect in both.
void silentEdits(WhiteListId list, const Span (&spans)[2], Scratch &scratch,
                 std::vector<EntryEdit> &out) {
  for (int side = 0; side < 2; ++side) {
    std::vector<size_t> &order = scratch.order[side];
    order.resize(spans[side].size);
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    const Span &span = spans[side];
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return keyOf(list, span[a]) < keyOf(list, span[b]);
    });
  }
  const std::vector<size_t> &a = scratch.order[0], &b = scratch.order[1];
  // Paired entries are marked in `live`, reused: old ones first, then new ones.
  std::vector<char> &paired = scratch.live;
  paired.assign(a.size() + b.size(), 0);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const ListEntry &was = spans[0][a[i]], &is = spans[1][b[j]];
    EntryKey x = keyOf(list, was), y = keyOf(list, is);
    if (x < y) {
      ++i;
    } else if (y < x) {
      ++j;
    } else {
      paired[a[i]] = paired[a.size() + b[j]] = 1;
      if (!scratch.gives[0][a[i]] && !scratch.gives[1][b[j]])
        out.push_back({EntryEditKind::Shadowed, list, was, is.line});
      ++i, ++j;
    }
  }
  for (size_t k = 0; k < a.size(); ++k) {
    if (!paired[k]) out.push_back({EntryEditKind::Removed, list, spans[0][k], 0});
  }
  for (size_t k = 0; k < b.size(); ++k) {
    if (!paired[a.size() + k]) out.push_back({EntryEditKind::Added, list, spans[1][k], 0});
  }
}

void diffList(WhiteListId list, const Records &old, const Records &now, CatalogDiff &diff) {
  const Apps apps = byApp(old, now);
  Scratch scratch;
  for (size_t app = 0; app < apps.packages.size(); ++app) {
    const Span spans[2] = {{old, apps.entries[0].data() + apps.start[0][app],
                            apps.start[0][app + 1] - apps.start[0][app]},
                           {now, apps.entries[1].data() + apps.start[1][app],
                            apps.start[1][app + 1] - apps.start[1][app]}};
    reachOf(list, spans[0], 0, scratch);
    reachOf(list, spans[1], 1, scratch);
    if (!reachesDiffer(list, spans, scratch)) {
      silentEdits(list, spans, scratch, diff.silent);
      continue;
    }
    AppChange change{AppChangeKind::Changed, list, *apps.packages[app], {}, {}, {}, {}};
    change.before = patternsOf(list, spans[0], scratch.reach[0]);
    change.after = patternsOf(list, spans[1], scratch.reach[1]);
    change.removed = missingFrom(list, spans[0], 0, scratch);
    change.added = missingFrom(list, spans[1], 1, scratch);
    if (change.before.empty()) change.kind = AppChangeKind::Gained;
    if (change.after.empty()) change.kind = AppChangeKind::Lost;
    diff.apps.push_back(std::move(change));
  }
}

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

CatalogDiff diffCatalogs(const LibraryCatalog &before, const LibraryCatalog &after) {
  CatalogDiff diff;
  diff.acceptanceChanged = before.accepted != after.accepted;
  for (WhiteListId list = 0; list < kWhiteListCount; ++list)
    diffList(list, before.lists[list], after.lists[list], diff);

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
      diff.scales.push_back(
          {std::string(activity), type, valueOf(old, type), valueOf(now, type), {}});
    }
  }
  namePackages(before, after, diff.scales);
  return diff;
}

bool callerSeesChange(const CatalogDiff &diff) {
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

float callerValue(const ScaleValue &value) {
  return value.given ? schema::scaleFromText(value.text.c_str()) : schema::kScaleNotGiven;
}

}  // namespace zangt::tool
