// One session played against two catalogs: only the events whose effects differ, each with the
// effects one side has and the other has not. Pure: the two timelines are played elsewhere.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "replay/replay_timeline.h"

namespace zangt::tool {

// What an effect line means for the system process, without what differs between any two plays
// (lock handles, pids, thread ids); "" for a line that is no effect (a log line, the tool's own).
std::string effectOf(const TimelineLine &line);

struct EventChange {
  const TimelineLine *event;
  std::vector<const TimelineLine *> before, after;  // the effects only the old, only the new has
};

// The events of two plays of one script, paired by their script line, whose effects differ.
std::vector<EventChange> changedEvents(const std::vector<TimelineLine> &before,
                                       const std::vector<TimelineLine> &after);

// Prints them in `format`, in JSON each line with its event's log line.
void printChanges(const std::vector<EventChange> &changes, TimelineFormat format);

}  // namespace zangt::tool
