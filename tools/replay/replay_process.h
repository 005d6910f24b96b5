// replay's process-start event: spawns the child when the script asks for one (mirroring its
// task ids under the device root, since a desktop kernel has no sched_group_id files), has the
// library handle the start, and reports every thread's sched_group_id as it stands after.
#pragma once

#include <functional>
#include <string>

#include "cli/output.h"
#include "probe/loaded_library.h"
#include "replay/replay_script.h"
#include "replay/replay_timeline.h"
#include "sim/device_root.h"

namespace zangt::tool {

// Adds one line of the timeline under the event.
using ReportLine = std::function<void(TimelineKind, Colour, const std::string &, Json::Value)>;

// `flushEffects` prints what the library call did besides its log lines, right after it.
void playProcessStart(Library &library, sim::DeviceRoot &root, const char *flattened,
                      const ScriptEvent &event, const ReportLine &report,
                      const std::function<void()> &flushEffects);

}  // namespace zangt::tool
