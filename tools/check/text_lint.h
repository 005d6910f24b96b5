// The rules of the catalog's text as a whole: merge-conflict markers left in it, an encoding
// declaration the library does not follow, and a parse that stops part-way.
#pragma once

#include <stddef.h>

#include <set>

#include "check/findings.h"
#include "xml/catalog_parse.h"

namespace zangt::tool {

// Adds the findings to `report`; the parser complaints they name go into `folded`.
void lintText(const ParsedCatalog &parsed, bool accepted, Report &report, std::set<size_t> &folded);

}  // namespace zangt::tool
