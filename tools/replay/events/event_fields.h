// A known tag's `[...]` list of fields read into the system process's call it makes, in the layout
// its field count gives. Pure: no state, nothing read or played.
#pragma once

#include <string>
#include <string_view>

#include "replay/events/event_log.h"

namespace zangt::tool {

// Fills `call` from `message`, the line's `[...]` list, as `rule` reads it; "" when it holds,
// else why not. `component` is the activity's as logged.
std::string readFields(const TagRule &rule, std::string_view message, LibraryCall &call,
                       std::string &component);

}  // namespace zangt::tool
