// replay's request and its reading from the command line: the options, the help, and which
// options go together.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

#include "replay/events/events_session.h"
#include "replay/replay_timeline.h"

namespace zangt::tool {

extern const char kReplayHelp[];
extern const option kReplayOptions[];

struct ReplayRequest {
  std::string rootDir, tracePath, catalogPath, comparePath;
  bool printScript = false;
  EventsRequest events;
  TimelineOptions timeline;
};

// One option from getopt_long into `request`; false, once the error is said, when its argument
// is unusable.
bool takeOption(ReplayRequest &request, int value, const char *argument);

// The events options only with --events, and --compare with neither a trace nor a script.
bool usable(const ReplayRequest &request, const std::vector<std::string> &operands);

}  // namespace zangt::tool
