// What the loaded library answers the host for the strings check's findings speak of: the
// findings say what the library gives, never what the tool works out the host would get.
#pragma once

#include <string>

#include "check/findings.h"
#include "probe/loaded_library.h"

namespace zangt::tool {

// Has the library load `content` under a temporary device root and asks it, as the host asks,
// for the three scales of every flattened string a finding of `report` (in line order) names,
// of the first kKeptPerKind findings of each kind; each answer ends its finding's message.
void addLibraryAnswers(Library &library, const std::string &content, Report &report);

}  // namespace zangt::tool
