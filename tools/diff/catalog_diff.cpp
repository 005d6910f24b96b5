/*
 * Compares two catalogs list by list and app by app to find which match patterns each app gained
 * or lost. diffList groups both sides' entries by package and has reachOf reduce each side to its
 * reach; a differing reach becomes an AppChange, an equal one goes to silentEdits. One Scratch
 * serves a whole list, so both reachOf calls must come before anything that reads the reaches.
 * Keys and package names are pointers into the records, so both catalogs must stay in place
 * meanwhile.
 */
#include "diff/catalog_diff.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalog/catalog_schema.h"
#include "diff/entry_reach.h"
#include "diff/scale_diff.h"
#include "diff/small_set.h"

namespace zangt::tool {
namespace {

using Records = std::vector<ListEntry>;

// Equal pointers cover two nulls; one null against a text is unequal, so "any" does not equal any
// particular text here.
bool sameField(const std::string *a, const std::string *b) {
  return a == b || (a && b && *a == *b);
}
bool operator==(const EntryKey &a, const EntryKey &b) {
  return sameField(a.activity, b.activity) && sameField(a.version, b.version);
}
// As Field orders: any (null) first.
int compareFields(const std::string *a, const std::string *b) {
  // Two nulls give 0, null against a text gives -1 and a text against null gives 1.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return a->compare(*b);
}
bool operator<(const EntryKey &a, const EntryKey &b) {
  int activity = compareFields(a.activity, b.activity);
  // The version decides only between equal activities. Two keys of which neither is less are equal
  // under ==, which the pairing in silentEdits relies on.
  return activity ? activity < 0 : compareFields(a.version, b.version) < 0;
}
struct EntryKeyHash {
  size_t operator()(const EntryKey &key) const {
    // The factor tells (A, V) from (V, A), which a plain sum would not.
    return hashField(key.activity) * 31 + hashField(key.version);
  }
};

Field fieldOf(const std::string *field) { return field ? Field(*field) : Field(); }

EntryKey keyOf(WhiteListId list, const ListEntry &entry) {
  // A field the list does not compare becomes null even if the entry has one, so entries that
  // differ only there get the same key.
  return {comparesActivity(list) && entry.activity ? &*entry.activity : nullptr,
          comparesVersion(list) && entry.version ? &*entry.version : nullptr};
}

struct EntryKeyEqual {
  bool operator()(const EntryKey &a, const EntryKey &b) const { return a == b; }
};
using EntryKeySet = SmallSet<EntryKey, EntryKeyHash, EntryKeyEqual>;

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

// Each list's entries grouped by app, apps in order of first appearance (the old side's
// first), each app's entries in catalog order: one flat array a side.
struct Apps {
  std::vector<const std::string *> packages;
  std::vector<size_t> start[2];  // app k's entries are entries[s][start[s][k] .. start[s][k+1])
  std::vector<size_t> entries[2];
};

// A counting sort in two passes: number the apps and note each entry's app, then lay out each side
// by those numbers. Entries of apps x, y, x give appOf 0, 1, 0, start 0, 2, 3 and entries 0, 2, 1.
Apps byApp(const Records &old, const Records &now) {
  const Records *sides[] = {&old, &now};
  Apps apps;
  // Shared by both sides, so an app has the same number in each, and one that a side lacks has an
  // empty range there.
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
    // Counts go one slot to the right, so that the running sum below turns start[k] into the
    // number of entries before app k.
    for (size_t app : appOf[s]) ++start[app + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    // A copy of the starts serves as write positions, because start itself must survive for the
    // callers.
    std::vector<size_t> next(start.begin(), start.end() - 1);
    apps.entries[s].resize(appOf[s].size());
    // Going through the entries in ascending order keeps each app's entries in catalog order.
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
  // The first pass collects keys and notes the wide patterns; the second can then drop a narrow
  // one even if the wide one comes later in the file. With (A, *), (A, 1), (*, 2) and (B, 2) the
  // reach is (A, *) and (*, 2).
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
    // An entry that cannot match must not count as a wide pattern, or it would hide entries that
    // do match.
    if (!live.back()) continue;
    if (!key.activity && !key.version) any = true;
    if (key.activity && !key.version) scratch.anyVersion.insert(key.activity);
    if (!key.activity && key.version) scratch.anyActivity.insert(key.version);
  }
  auto inside = [&](const EntryKey &key) {
    // Beside (*, *) each pattern with a text in it is redundant; (*, *) itself is not inside
    // anything.
    if (any) return key.activity || key.version;
    // Without (*, *), only a pattern with both fields set can lie inside another: (A, *) and (*,
    // V) overlap, but neither holds the other.
    return key.activity && key.version &&
           (scratch.anyVersion.contains(key.activity) || scratch.anyActivity.contains(key.version));
  };
  EntryKeySet &seen = scratch.seen[side];
  seen.clear(entries.size);
  scratch.reach[side].clear();
  scratch.gives[side].assign(entries.size, 0);
  for (size_t k = 0; k < entries.size; ++k) {
    // insert comes last, so seen holds the reach and nothing else; the other side's lookups depend
    // on that. A repeated pattern fails the insert, which leaves the first entry as the one whose
    // line is reported.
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

// Both directions are needed: a reach that only grew lacks nothing the old one had.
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
    // The sort is stable, so repeats of a key stay in catalog order and the first old one pairs
    // with the first new one.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return keyOf(list, span[a]) < keyOf(list, span[b]);
    });
  }
  const std::vector<size_t> &a = scratch.order[0], &b = scratch.order[1];
  // Paired entries are marked in `live`, reused: old ones first, then new ones.
  std::vector<char> &paired = scratch.live;
  // Indexed by position in the app's entries, not by sorted order, so that the loops at the end
  // report in catalog order.
  paired.assign(a.size() + b.size(), 0);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const ListEntry &was = spans[0][a[i]], &is = spans[1][b[j]];
    EntryKey x = keyOf(list, was), y = keyOf(list, is);
    // The smaller key has no partner left on the other side, so it is passed over and stays
    // unpaired.
    if (x < y) {
      ++i;
    } else if (y < x) {
      ++j;
    } else {
      paired[a[i]] = paired[a.size() + b[j]] = 1;
      // A pair that gives a pattern on either side has an effect and is not reported. Of two
      // repeats left over against one, the extra stays unpaired and becomes Added or Removed.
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
    // An app whose reach changed gets no silent edits, even if some of its entries were edited
    // without effect.
    if (!reachesDiffer(list, spans, scratch)) {
      silentEdits(list, spans, scratch, diff.silent);
      continue;
    }
    AppChange change{AppChangeKind::Changed, list, *apps.packages[app], {}, {}, {}, {}};
    change.before = patternsOf(list, spans[0], scratch.reach[0]);
    change.after = patternsOf(list, spans[1], scratch.reach[1]);
    change.removed = missingFrom(list, spans[0], 0, scratch);
    change.added = missingFrom(list, spans[1], 1, scratch);
    // At most one of these two tests holds, since two empty reaches would not differ.
    if (change.before.empty()) change.kind = AppChangeKind::Gained;
    if (change.after.empty()) change.kind = AppChangeKind::Lost;
    diff.apps.push_back(std::move(change));
  }
}

}  // namespace

CatalogDiff diffCatalogs(const LibraryCatalog &before, const LibraryCatalog &after) {
  CatalogDiff diff;
  diff.acceptanceChanged = before.accepted != after.accepted;
  for (WhiteListId list = 0; list < kWhiteListCount; ++list)
    diffList(list, before.lists[list], after.lists[list], diff);
  diffScales(before, after, diff.scales);
  return diff;
}

// The silent edits are left out on purpose of the definition: they change nothing in what is
// matched.
bool callerSeesChange(const CatalogDiff &diff) {
  return diff.acceptanceChanged || !diff.apps.empty() || !diff.scales.empty();
}

DiffCounts countChanges(const CatalogDiff &diff) {
  DiffCounts counts;
  std::unordered_set<std::string> packages;
  for (const AppChange &change : diff.apps) {
    packages.insert(change.package);
    // An app that changed in two lists counts once in each list here but once in all in apps,
    // through the set.
    ++counts.lists[change.list][static_cast<int>(change.kind)];
  }
  counts.apps = packages.size();
  counts.scales = diff.scales.size();
  return counts;
}

bool comparesActivity(WhiteListId list) { return schema::comparesActivity(schema::kLists[list]); }
bool comparesVersion(WhiteListId list) { return schema::comparesVersion(schema::kLists[list]); }

}  // namespace zangt::tool
