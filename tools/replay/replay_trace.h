// replay --trace: the session in the Trace Event Format, the JSON that trace viewers open. One
// process, the host; a track for each thing the library touches; a slice per script line, a
// span per applied profile, an instant for every other line of the timeline.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include <json/value.h>

#include "replay/replay_timeline.h"

namespace zangt::tool {

class TraceRecorder {
 public:
  // `title` names the process ("host: session.replay").
  explicit TraceRecorder(const std::string &title);

  void beginSlice(int line, const std::string &text, int64_t us);
  void endSlice(int64_t us);
  void record(const TimelineLine &line);
  // The whole document; a profile still applied at the end has its span closed there.
  Json::Value document(int64_t endUs);

 private:
  int track(TimelineKind kind, const Json::Value &fields);
  void instant(int tid, const std::string &name, int64_t us, const Json::Value &args);
  void profileLine(const TimelineLine &line);
  Json::Value events_ = Json::Value(Json::arrayValue);
  Json::Value slice_;  // the script line in progress
  bool profileApplied_ = false;
  std::map<std::string, int> threadTracks_;  // a thread id's sched_group_id track
  int64_t lastUs_ = 0;
};

}  // namespace zangt::tool
