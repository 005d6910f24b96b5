// Plays a parsed replay script against the loaded library under a device root and prints its
// timeline: each event, the library's log lines as they are written, and every effect.
#pragma once

#include <string>
#include <vector>

#include "probe/library_lists.h"
#include "probe/loaded_library.h"
#include "replay/replay_script.h"
#include "replay/replay_timeline.h"
#include "sim/device_root.h"

namespace zangt::tool {

// The catalog under `root` as the library sees it at each init.
struct InitCatalog {
  // The `tool` line at each init: "catalog PATH: 5 lists, 23 entries", "... rejected by the
  // library (Empty document)", "no catalog at PATH".
  std::string line;
  // The records the library holds after that load (none when it loads nothing).
  LibraryCatalog held;
};

// Asks the library with properties of its own: call it before the script's are set.
InitCatalog initCatalog(Library &library, const sim::DeviceRoot &root);

void playScript(Library &library, sim::DeviceRoot &root, const std::vector<ScriptEvent> &events,
                const InitCatalog &catalog, Timeline &timeline);

}  // namespace zangt::tool
