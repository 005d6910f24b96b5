// What the loaded library answers the system process for the strings check's findings speak of: the
// findings say what the library gives, never what the tool works out the system process would get.
#pragma once

#include <string>

#include "check/findings.h"
#include "probe/loaded_library.h"

namespace zangt::tool {

// Asks the library, which holds the catalog the findings of `report` (in line order) came from,
// as the system process asks, for the three scales of every flattened string a finding names,
// of the first kKeptPerKind findings of each kind; each answer ends its finding's message.
void addLibraryAnswers(Library &library, Report &report);

}  // namespace zangt::tool
