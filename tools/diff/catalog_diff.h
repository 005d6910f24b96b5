// What a catalog change does for the host: two catalogs, as the library holds them, compared by
// what each list matches and which scale value each activity gets.
#pragma once

#include <string>
#include <vector>

#include "probe/library_lists.h"

namespace zangt::tool {

enum class ChangeKind { Added, Removed, Changed, Shadowed };

// One entry of one list that differs, or (Shadowed) one that has no effect in either catalog.
struct EntryChange {
  ChangeKind kind;
  WhiteListId list;
  ListEntry before;  // Removed, Changed, Shadowed
  ListEntry after;   // Added, Changed, Shadowed
  bool effect;       // false: the host sees no difference (shown only on request)
};

// The effective value of one scale of one activity: the last record that gives it wins.
struct ScaleValue {
  bool given = false;  // false: no record gives it, the host gets -1
  std::string text;
  long line = 0;
};

struct ScaleChange {
  std::string activity;
  int type;  // 0 window, 1 transition, 2 animator
  ScaleValue before, after;
};

struct CatalogDiff {
  bool acceptanceChanged = false;
  std::vector<EntryChange> entries;
  std::vector<ScaleChange> scales;  // only values the host gets differently
};

CatalogDiff diffCatalogs(const LibraryCatalog &before, const LibraryCatalog &after);

// True when the host would see any difference.
bool hostSeesChange(const CatalogDiff &diff);

// Which fields of a record the list compares with the host's string.
bool comparesActivity(WhiteListId list);
bool comparesVersion(WhiteListId list);
// "com.game/com.game.Main/*": the fields the list compares, "*" for a wildcard.
std::string entryText(WhiteListId list, const ListEntry &entry);
// "VersionCode 412 -> any version", for each compared field that differs.
std::string changeText(WhiteListId list, const ListEntry &before, const ListEntry &after);
const char *scaleName(int type);
// What the host gets: the text through strtof, or -1 when no record gives one.
float hostValue(const ScaleValue &value);
// The value the host gets, "%g", or "none" when no record gives one.
std::string scaleText(const ScaleValue &value);
// "3 apps change: 2 gain the profile, 1 loses colocation; 1 scale changes".
std::string summaryLine(const CatalogDiff &diff);

}  // namespace zangt::tool
