// zan-gt check on one catalog: the library's verdict, the linter's findings in line order as
// FILE:LINE[:COLUMN]: error|warning|note: message, the lists as the library holds them, the
// library's own log on request, a count line, and the exit status these make.
#pragma once

#include <string>

#include "probe/library_verdict.h"
#include "probe/loaded_library.h"
#include "xml/findings.h"

namespace zangt::tool {

// How many findings of one kind are printed; the count line counts them all.
constexpr size_t kFindingsPerKind = 20;

// 0 when the library loads every entry the file holds (warnings allowed); 1 for any error, or
// any warning with `strict`; 2 when the library rejects the file.
int checkStatus(const Verdict &verdict, const Report &report, bool strict);

// Checks the catalog at `file` and prints the answer; returns checkStatus, or 2 when the file
// cannot be read.
int checkCatalogFile(Library &library, const std::string &file, bool strict, bool dump);

}  // namespace zangt::tool
