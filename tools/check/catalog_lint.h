// zan-gt check's own reading of a catalog: libxml2's complaints, and everything in the document
// that the library will silently skip, ignore or never match. Pure functions of the text; the
// library is not asked here.
#pragma once

#include "check/findings.h"
#include "xml/catalog_parse.h"

namespace zangt::tool {

// The findings on the tool's reading. When the library refused the file, only the parser's
// complaints, as errors; otherwise everything the library will not do as written, with the
// parser's repairs as warnings unless a finding already names their cause.
void lintCatalog(const ParsedCatalog &parsed, bool accepted, Report &report);

}  // namespace zangt::tool
