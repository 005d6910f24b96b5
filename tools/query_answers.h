// What the loaded library answers for one flattened string: whether each list holds it, the
// three animation scales where AnimTriggerApps does, and the network request value it sends.
#pragma once

#include <string>

#include "host.h"
#include "sim/perf_journal.h"

namespace zangt::tool {

// Prints the answers; with `verbose`, the library's log lines under each.
void printAnswers(Library &library, sim::PerfJournal &journal, const std::string &flattened,
                  bool verbose);

}  // namespace zangt::tool
