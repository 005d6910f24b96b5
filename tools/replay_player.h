// Plays a parsed replay script against the loaded library under a device root and prints its
// timeline: each event, the library's log lines as they are written, and every effect.
#pragma once

#include <vector>

#include "host.h"
#include "replay_script.h"
#include "sim/device_root.h"

namespace zangt::tool {

void playScript(Library &library, sim::DeviceRoot &root, const std::vector<Event> &events);

}  // namespace zangt::tool
