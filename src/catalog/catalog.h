// The app catalog: the five lists and the animation scales loaded from the catalog file.
// Only parseWhiteListedAppsXml and freeWhiteListedApps change them; everything else reads.
#pragma once

#include <vector>

#include <libxml/xmlstring.h>

#include "zan_gt.h"

namespace zangt {

// One catalog entry. Who owns which string depends on the list:
// - PackageName: always owned (from xmlGetProp), never null.
// - ResolutionOverrideApps, GameTriggerApps: ActivityName and VersionCode owned, or null.
// - GameColocateApps, NetTriggerApps: ActivityName and VersionCode are kEmptyPlaceholder.
// - AnimTriggerApps: ActivityName belongs to the AnimInfo partner (may be null); VersionCode
//   is kEmptyPlaceholder.
struct GameInfo {
  xmlChar *PackageName;
  xmlChar *ActivityName;
  xmlChar *VersionCode;
};

// The scales of one AnimTriggerApps entry; owns all four strings, each may be null.
struct AnimInfo {
  xmlChar *ActivityName;
  xmlChar *WindowAnimationScale;
  xmlChar *TransitionAnimationScale;
  xmlChar *AnimatorDurationScale;
};

// Stored where a list keeps no activity or version code. Shared, never released, and read-only:
// a write through one record's field faults rather than changing every record that holds it.
extern const xmlChar kEmptyPlaceholder[1];

// A list's records in document order; `id` must be 0 to 4.
const std::vector<GameInfo> &catalogList(WhiteListId id);
const std::vector<AnimInfo> &animScalesApps();

// Empties all six lists, releasing every record and owned string once.
void freeWhiteListedApps();

}  // namespace zangt
