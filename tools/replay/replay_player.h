// Plays a parsed replay script against the loaded library in a device session and prints its
// timeline: each event, the library's log lines as they are written, and every effect.
#pragma once

#include <string>
#include <vector>

#include "probe/device_session.h"
#include "probe/library_lists.h"
#include "replay/replay_script.h"
#include "replay/replay_timeline.h"

namespace zangt::tool {

// The catalog under the session's root as the library sees it at each init.
struct InitCatalog {
  // The `tool` line at each init: "catalog PATH: 5 lists, 23 entries", "... rejected by the
  // library (Empty document)", "no catalog at PATH".
  std::string line;
  // The records the library holds after that load (none when it loads nothing).
  LibraryCatalog held;
};

// Asks the library with properties of its own: call it before the script's are set.
InitCatalog initCatalog(Library &library, const DeviceSession &device);

// Plays each event `events` hands out as it comes, so that a session read from a log is never
// held whole.
void playEvents(DeviceSession &device, const EventSource &events, const InitCatalog &catalog,
                Timeline &timeline);

}  // namespace zangt::tool
