// Catalog texts and the library's log lines that more than one test program uses.
#pragma once

#include <string>
#include <vector>

namespace zangt::testing {

// `body` (the lists) inside a catalog's declaration and root element.
inline std::string catalog(const std::string &body) {
  return "<?xml version=\"1.0\"?>\n<AppCatalog>\n" + body + "</AppCatalog>\n";
}

// GameTriggerApps entries com.x<first> on, one a line, as dense as real catalogs: inside
// catalog("<GameTriggerApps>\n" + ...) the k-th (from 0) stands on line 4 + k, so that 65532 of
// them run the file past line 65535.
inline std::string entriesOneALine(int first, int count) {
  std::string body;
  for (int i = first; i < first + count; ++i)
    body += "<AppAttributes PackageName=\"com.x" + std::to_string(i) + "\"/>\n";
  return body;
}

// One entry in every list, each for com.game; the AnimTriggerApps one names .Main and gives a
// window scale.
inline constexpr char kEveryListCatalog[] =
    "<AppCatalog>"
    "<ResolutionOverrideApps><AppAttributes PackageName=\"com.game\"/></ResolutionOverrideApps>"
    "<GameTriggerApps><AppAttributes PackageName=\"com.game\"/></GameTriggerApps>"
    "<GameColocateApps><AppAttributes PackageName=\"com.game\"/></GameColocateApps>"
    "<AnimTriggerApps><AppAttributes PackageName=\"com.game\" ActivityName=\".Main\" "
    "WindowAnimationScale=\"0.5\"/></AnimTriggerApps>"
    "<NetTriggerApps><AppAttributes PackageName=\"com.game\"/></NetTriggerApps>"
    "</AppCatalog>";

// What the library logs as it releases the catalog, one line per list, in this order.
inline const std::vector<std::string> kReleaseLines = {
    "Freeing up mem associated with ResolutionOverrideApps",
    "Freeing up mem associated with GameTriggerApps",
    "Freeing up mem associated with GameColocateApps",
    "Freeing up mem associated with animTriggerApps",
    "Freeing up mem associated with animScale",
    "Freeing up mem associated with netTriggerApps",
};

// What deinit logs after an init: the profile removed, then the catalog released.
inline const std::vector<std::string> kDeinitLines = [] {
  std::vector<std::string> lines = {"void activity_trigger_deinit(): Profile Removed\n"};
  lines.insert(lines.end(), kReleaseLines.begin(), kReleaseLines.end());
  return lines;
}();

}  // namespace zangt::testing
