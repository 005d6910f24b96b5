// replay --trace: the session in the Trace Event Format, the JSON that trace viewers open. One
// process, the system process; a track for each thing the library touches; a slice per script line,
// a span per applied profile, an instant for every other line of the timeline. Each event is
// written as it is made, so a session of any length holds none of them.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>

#include <json/value.h>

#include "replay/replay_timeline.h"

namespace zangt::tool {

class TraceRecorder {
 public:
  // `title` names the process ("host: session.replay"); the document's head and every event
  // go to `out` as they come.
  TraceRecorder(const std::string &title, FILE *out);

  void beginSlice(int line, const std::string &text, int64_t us);
  void endSlice(int64_t us);
  void record(const TimelineLine &line);
  // Ends the document at `endUs`: the slice in progress and a profile still applied have
  // their spans closed there.
  void finish(int64_t endUs);

 private:
  int track(TimelineKind kind, const Json::Value &fields);
  void instant(int tid, const std::string &name, int64_t us, const Json::Value &args);
  void profileLine(const TimelineLine &line);
  void put(const Json::Value &event);
  void nameTrack(int tid, const std::string &name);
  FILE *out_;
  bool first_ = true;
  Json::Value slice_;  // the script line in progress
  bool profileApplied_ = false;
  std::map<std::string, int> threadTracks_;  // a thread id's sched_group_id track
  int64_t lastUs_ = 0;
};

}  // namespace zangt::tool
