// The catalog format: where the file is, element and attribute names, what each list compares
// and keeps, and the loader's refusal messages. Constants and constexpr rules (and the entity
// test), so that zan-gt's linter compiles the same facts as the loader without linking it.
#pragma once

#include <stddef.h>

#include <initializer_list>

#include <libxml/hash.h>
#include <libxml/tree.h>

#include "zan_gt.h"

namespace zangt::schema {

// On the device; host builds take it under $ZAN_GT_ROOT.
constexpr const char kCatalogPath[] = "/system/etc/whitelistedapps.xml";
// The same under a device root: without the leading slash.
constexpr const char *const kCatalogUnderRoot = kCatalogPath + 1;

constexpr const char kRootName[] = "AppCatalog";
constexpr const char kEntryName[] = "AppAttributes";

constexpr const char kPackageName[] = "PackageName";
constexpr const char kActivityName[] = "ActivityName";
constexpr const char kVersionCode[] = "VersionCode";
// In the order of the system process's scale types 0, 1, 2.
constexpr const char *const kScaleAttributes[] = {
    "WindowAnimationScale", "TransitionAnimationScale", "AnimatorDurationScale"};
constexpr size_t kScaleTypeCount = sizeof kScaleAttributes / sizeof kScaleAttributes[0];
// The same types by the names zan-gt reads and prints.
constexpr const char *const kScaleTypeNames[] = {"window", "transition", "animator"};
static_assert(sizeof kScaleTypeNames / sizeof kScaleTypeNames[0] == kScaleTypeCount,
              "one name per scale type");
// Every attribute of an entry that some list reads.
constexpr const char *const kEntryAttributes[] = {kPackageName,        kActivityName,
                                                  kVersionCode,        kScaleAttributes[0],
                                                  kScaleAttributes[1], kScaleAttributes[2]};

// How many tokens of a flattened string a list compares.
enum class Tokens { Package = 1, PackageActivity = 2, All = 3 };

// What a list keeps of an entry, and so which strings its records own.
enum class Keeps { Everything, PackageOnly, PackageAndActivity };

struct ListSpec {
  WhiteListId id;
  const char *name;  // element name, and the name in messages
  Tokens required;
  Keeps keeps;
};

constexpr ListSpec kLists[kWhiteListCount] = {
    {kResolutionOverrideApps, "ResolutionOverrideApps", Tokens::All, Keeps::Everything},
    {kGameTriggerApps, "GameTriggerApps", Tokens::All, Keeps::Everything},
    {kGameColocateApps, "GameColocateApps", Tokens::Package, Keeps::PackageOnly},
    {kAnimTriggerApps, "AnimTriggerApps", Tokens::PackageActivity, Keeps::PackageAndActivity},
    {kNetTriggerApps, "NetTriggerApps", Tokens::Package, Keeps::PackageOnly},
};

constexpr bool idsInOrder() {
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    if (kLists[id].id != id) return false;
  }
  return true;
}
static_assert(idsInOrder(), "kLists is indexed by list id");

// The name the scale records are dumped under; the list has no id and no element of its own.
constexpr const char kScaleListName[] = "AnimScalesApps";

// ActivityName and VersionCode count only where the list compares them; the other entry
// attributes are ignored there.
constexpr bool comparesActivity(const ListSpec &list) { return list.required != Tokens::Package; }
constexpr bool comparesVersion(const ListSpec &list) { return list.required == Tokens::All; }

// What an entry gives a list's records; the three scales go together, into the scale records.
enum class EntryField { Package, Activity, Version, Scales };
// The field each of kEntryAttributes fills, in its order.
constexpr EntryField kAttributeFields[] = {EntryField::Package, EntryField::Activity,
                                           EntryField::Version, EntryField::Scales,
                                           EntryField::Scales,  EntryField::Scales};
static_assert(sizeof kAttributeFields / sizeof kAttributeFields[0] ==
                  sizeof kEntryAttributes / sizeof kEntryAttributes[0],
              "a field for every entry attribute");

// Whether the records of `list` keep `field` of an entry: the one rule the loader, the store's
// release and zan-gt follow. A field not kept holds the empty placeholder.
constexpr bool keeps(const ListSpec &list, EntryField field) {
  switch (field) {
    case EntryField::Package:
      return true;
    case EntryField::Activity:
      return list.keeps != Keeps::PackageOnly;
    case EntryField::Version:
      return list.keeps == Keeps::Everything;
    case EntryField::Scales:
      return list.keeps == Keeps::PackageAndActivity;
  }
  return false;
}

constexpr bool scalesKeepTheActivity() {
  for (const ListSpec &list : kLists) {
    if (keeps(list, EntryField::Scales) && !keeps(list, EntryField::Activity)) return false;
  }
  return true;
}
// A scale record is found by its activity, and shares that string with the list's record.
static_assert(scalesKeepTheActivity(), "a list that keeps scales keeps the activity");

constexpr bool readsScales(const ListSpec &list) { return keeps(list, EntryField::Scales); }
// How many leading tokens a record can match: a field the list does not keep holds the empty
// placeholder, which equals no token.
constexpr int tokensKept(const ListSpec &list) {
  return keeps(list, EntryField::Version) ? 3 : keeps(list, EntryField::Activity) ? 2 : 1;
}

// The loader's log lines for each entry it reads, and for a scale entry's three scales.
constexpr const char kEntryLog[] = "Identified pname %s aname %s vcode %s in %s whitelist";
constexpr const char kScalesLog[] =
    "Identified wanimscale %s tanimscale %s aanimscale %s in %s whitelist";

// The loader's log line when it refuses a file, one per reason.
constexpr const char kRefusedUnparsed[] = "Document not parsed successfully";
constexpr const char kRefusedEmpty[] = "Empty document";
constexpr const char kRefusedWrongRoot[] = "document of the wrong type, root node != root";

// Entity expansion in attribute values is unbounded in time and memory, so a catalog that
// declares entities is refused whole (kRefusedUnparsed). Predefined and character references
// need no declaration.
inline bool declaresEntities(const xmlDoc *doc) {
  for (const xmlDtd *dtd : {doc->intSubset, doc->extSubset}) {
    if (!dtd) continue;
    for (void *table : {dtd->entities, dtd->pentities}) {
      if (table && xmlHashSize(static_cast<xmlHashTablePtr>(table)) > 0) return true;
    }
  }
  return false;
}

}  // namespace zangt::schema
