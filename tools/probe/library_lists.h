// A catalog as the loaded library holds it: the five lists and the animation-scale records,
// read back from the library's own dumps, with the line of each entry in its file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_schema.h"
#include "probe/library_verdict.h"
#include "probe/loaded_library.h"
#include "zan_gt.h"

namespace zangt::tool {

// A record's text, or nullopt where the library holds null (a wildcard in lookups).
using Field = std::optional<std::string>;

struct ListEntry {
  std::string package;
  Field activity;
  Field version;
  long line = 0;  // 0: not known
};

// Window, transition, animator: the host's scale types.
constexpr int kScaleTypes = static_cast<int>(schema::kScaleTypeCount);

struct ScaleRecord {
  Field activity;
  Field scales[kScaleTypes];
  long line = 0;
};

struct LibraryCatalog {
  bool accepted = false;
  std::string refusal;  // the library's own line when it refused the file
  std::vector<ListEntry> lists[kWhiteListCount];
  std::vector<ScaleRecord> scales;
};

// Has the library load `content` as the catalog of a temporary device root, with debug logging
// on, and reads its lists back through printWhiteListedApps and printAnimScalesApps.
LibraryCatalog loadThroughLibrary(Library &library, const std::string &content);

// The lists as the library holds them after the load that `verdict` reports, read from its
// dumps (asked for with dump); entries carry no lines.
LibraryCatalog readLibraryCatalog(Library &library, const Verdict &verdict);

}  // namespace zangt::tool
