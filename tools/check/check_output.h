// check's answers as text (one line per finding, FILE:LINE[:COLUMN]: error|warning|note:), as
// one JSON document, or as a SARIF 2.1.0 log for code-review systems.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "check/check_report.h"

namespace zangt::tool {

// Prints the text for one file, as soon as it is checked.
void printText(const CheckedFile &checked, bool dump);

Json::Value checkJson(const std::vector<CheckedFile> &files);
Json::Value checkSarif(const std::vector<CheckedFile> &files);

}  // namespace zangt::tool
