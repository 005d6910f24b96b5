// Prints zan-gt check's answer for one file: the library's verdict, the findings in line
// order as FILE:LINE: error|warning|note: message, the library's own log on request, and a
// count line.
#pragma once

#include <string>

#include "findings.h"
#include "library_verdict.h"

namespace zangt::tool {

void printReport(const std::string &file, Report &report, const Verdict &verdict, bool dump);

}  // namespace zangt::tool
