// What the loaded library answers for one flattened string: whether each list holds it, the
// three animation scales where AnimTriggerApps does, and the network request value it sends.
#pragma once

#include <string>

#include "probe/device_session.h"
#include "probe/device_use.h"
#include "probe/library_lists.h"

namespace zangt::tool {

// One question of the system process: the flattened string, and the network check's two integers.
struct CallerQuestion {
  std::string flattened;
  int networkFirst = 0;
  int networkSecond = 0;
};

// Prints the answers; each "not listed" with its reason from `lists` (the same catalog as the
// library holds it); with `verbose`, the library's log lines under each; with `use`, under each
// list the device's properties leave deciding nothing, that they do.
void printAnswers(DeviceSession &device, const LibraryCatalog &lists,
                  const CallerQuestion &question, bool verbose, const DeviceUse *use = nullptr);

// Why list `id` does not hold `flattened`, found by comparing the string with the list's
// entries: a missing field, or the nearest entry by package and the field that differs. The
// verdict is the library's; this only explains it.
std::string notListedReason(const LibraryCatalog &lists, WhiteListId id,
                            const std::string &flattened);

}  // namespace zangt::tool
