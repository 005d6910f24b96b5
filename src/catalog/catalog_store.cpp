// The loaded catalog: the five lists and the animation scales, and their release.
#include <iterator>

#include "catalog/catalog.h"
#include "catalog/catalog_lists.h"
#include "catalog/catalog_schema.h"
#include "common/log.h"

namespace zangt {

using schema::EntryField;
using schema::kLists;

const xmlChar kEmptyPlaceholder[1] = {0};

namespace {

std::vector<GameInfo> gCatalogLists[kWhiteListCount];
std::vector<AnimInfo> gAnimScalesApps;

// A record owns the fields its list keeps, but for an activity its scale record owns.
void releaseRecord(const GameInfo &record, const schema::ListSpec &list) {
  xmlFree(record.PackageName);
  if (schema::keeps(list, EntryField::Activity) && !schema::keeps(list, EntryField::Scales) &&
      record.ActivityName)
    xmlFree(record.ActivityName);
  if (schema::keeps(list, EntryField::Version) && record.VersionCode) xmlFree(record.VersionCode);
}

void releaseRecord(const AnimInfo &record) {
  for (xmlChar *text : {record.ActivityName, record.WindowAnimationScale,
                        record.TransitionAnimationScale, record.AnimatorDurationScale}) {
    if (text) xmlFree(text);
  }
}

void releaseList(WhiteListId id) {
  for (const GameInfo &record : gCatalogLists[id]) releaseRecord(record, kLists[id]);
  // Swapped rather than cleared: a large catalog's records would otherwise keep their capacity
  // in the system process for the rest of its life.
  std::vector<GameInfo>().swap(gCatalogLists[id]);
}

void releaseAnimScales() {
  for (const AnimInfo &record : gAnimScalesApps) releaseRecord(record);
  std::vector<AnimInfo>().swap(gAnimScalesApps);
}

}  // namespace

const std::vector<GameInfo> &catalogList(WhiteListId id) { return gCatalogLists[id]; }

const std::vector<AnimInfo> &animScalesApps() { return gAnimScalesApps; }

std::vector<GameInfo> &listToFill(WhiteListId id) { return gCatalogLists[id]; }

std::vector<AnimInfo> &animScalesToFill() { return gAnimScalesApps; }

void releaseCatalog() {
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) releaseList(id);
  releaseAnimScales();
}

void freeWhiteListedApps() {
  static const char *const kMessages[] = {
      "Freeing up mem associated with ResolutionOverrideApps",
      "Freeing up mem associated with GameTriggerApps",
      "Freeing up mem associated with GameColocateApps",
      "Freeing up mem associated with animTriggerApps",
      "Freeing up mem associated with netTriggerApps",
  };
  static_assert(std::size(kMessages) == kWhiteListCount, "a message for every list");
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    if (id == kNetTriggerApps) {
      logAt(kLogDebug, "Freeing up mem associated with animScale");
      releaseAnimScales();
    }
    logMessage(kLogDebug, kMessages[id]);
    releaseList(id);
  }
}

}  // namespace zangt
