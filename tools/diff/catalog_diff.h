// What a catalog change does for the system process: two catalogs, as the library holds them,
// compared by which of the system process's strings each list matches, app by app, and which scale
// value each activity gets.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "probe/library_lists.h"

namespace zangt::tool {

// One way a list matches the strings of an app: an activity and a version, each a text or any
// (null). Only the fields the list compares are set; the others are null.
struct Pattern {
  Field activity, version;
  long line = 0;  // of the first entry that gives it
};

// How an app's standing in one list changes: Gained (no string was listed, some is now),
// Lost (none is any more) or Changed (another set of strings).
enum class AppChangeKind { Gained, Lost, Changed, Count };
constexpr size_t kAppChangeKindCount = static_cast<size_t>(AppChangeKind::Count);

// `before` and `after` are the app's whole reach in each catalog, none of their patterns inside
// another; `removed` and `added` are the patterns of each that the other lacks: the entries
// that decide the change.
struct AppChange {
  AppChangeKind kind;
  WhiteListId list;
  std::string package;
  std::vector<Pattern> before, after, removed, added;
};

// An entry edit the system process does not see (shown on request): the entry is inside another of
// its app, never matches, or (Shadowed) is the same without effect in both.
enum class EntryEditKind { Added, Removed, Shadowed, Count };

struct EntryEdit {
  EntryEditKind kind;
  WhiteListId list;
  ListEntry entry;   // the old one for Removed and Shadowed
  long newLine = 0;  // Shadowed: the line in the new file
};

// The effective value of one scale of one activity: the last record that gives it wins.
struct ScaleValue {
  bool given = false;  // false: no record gives it, the system process gets -1
  std::string text;
  long line = 0;
};

struct ScaleChange {
  std::string activity;
  int type;  // 0 window, 1 transition, 2 animator
  ScaleValue before, after;
  // The packages AnimTriggerApps lists for the activity (in the new file, else in the old):
  // scales are found by activity alone, so each of them gets the change.
  std::vector<std::string> packages;
};

struct CatalogDiff {
  bool acceptanceChanged = false;
  std::vector<AppChange> apps;
  std::vector<EntryEdit> silent;
  std::vector<ScaleChange> scales;  // only values the system process gets differently
};

CatalogDiff diffCatalogs(const LibraryCatalog &before, const LibraryCatalog &after);

// True when the system process would see any difference.
bool callerSeesChange(const CatalogDiff &diff);

// The counts the summary line gives.
struct DiffCounts {
  size_t apps = 0;  // distinct packages with a change in some list
  size_t lists[kWhiteListCount][kAppChangeKindCount] = {};  // by list and AppChangeKind
  size_t scales = 0;
};
DiffCounts countChanges(const CatalogDiff &diff);

// Which fields of a record the list compares with the system process's string.
bool comparesActivity(WhiteListId list);
bool comparesVersion(WhiteListId list);

// What the system process gets: the text through strtof, or -1 when no record gives one.
float callerValue(const ScaleValue &value);

}  // namespace zangt::tool
