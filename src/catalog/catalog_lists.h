// Private to src/catalog: the list table and the storage behind catalog.h.
#pragma once

#include <vector>

#include "catalog/catalog.h"

namespace zangt {

// How many tokens of a flattened string a list compares.
enum class Tokens { Package = 1, PackageActivity = 2, All = 3 };

// What a list keeps of an entry, and so which strings its records own.
enum class Keeps { Everything, PackageOnly, PackageAndActivity };

struct ListSpec {
  const char *name;  // element name, and the name in messages
  Tokens required;
  Keeps keeps;
};

extern const ListSpec kListSpecs[kWhiteListCount];

extern std::vector<GameInfo> gCatalogLists[kWhiteListCount];
extern std::vector<AnimInfo> gAnimScalesApps;

}  // namespace zangt
