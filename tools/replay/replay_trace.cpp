#include "replay/replay_trace.h"

#include <algorithm>
#include <iterator>

#include "cli/json.h"

namespace zangt::tool {
namespace {

constexpr int kPid = 1;

// Tracks, in the order a viewer lists them; each thread whose sched_group_id was looked at gets
// one of its own from kFirstThreadTrack up. kTrackNames has a row for each named track, as its
// static_asserts hold.
enum Track {
  kCallerTrack = 1,
  kLogTrack,
  kPerfTrack,
  kProfileTrack,
  kGamedTrack,
  kToolTrack,
  kNamedTrackEnd,
  kFirstThreadTrack = 100
};

struct TrackName {
  int tid;
  const char *name;
};

constexpr TrackName kTrackNames[] = {
    {kCallerTrack, "host: events and what they returned"},
    {kLogTrack, "library log"},
    {kPerfTrack, "performance-lock library"},
    {kProfileTrack, "performance profile"},
    {kGamedTrack, "game daemon"},
    {kToolTrack, "zan-gt"},
};

constexpr bool tracksInOrder() {
  for (size_t i = 0; i < std::size(kTrackNames); ++i) {
    if (kTrackNames[i].tid != kCallerTrack + static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(std::size(kTrackNames) == kNamedTrackEnd - kCallerTrack, "a name for every track");
static_assert(tracksInOrder(), "one row per track, in its order");

Json::Value event(const char *phase, const std::string &name, int tid, int64_t us) {
  Json::Value out(Json::objectValue);
  out["name"] = name;
  out["ph"] = phase;
  out["ts"] = static_cast<Json::Int64>(us);
  out["pid"] = kPid;
  out["tid"] = tid;
  return out;
}

}  // namespace

// One event to a line, so that the document reads well and any prefix of it is whole lines.
void TraceRecorder::put(const Json::Value &event) {
  // The separator goes before an event, so the array does not end in a comma, which JSON forbids.
  fputs(first_ ? "\n" : ",\n", out_);
  fputs(jsonLine(event).c_str(), out_);
  first_ = false;
}

// A track's name, and its place in the viewer's list.
void TraceRecorder::nameTrack(int tid, const std::string &name) {
  Json::Value named = event("M", "thread_name", tid, 0);
  named["args"]["name"] = name;
  put(named);
  Json::Value sort = event("M", "thread_sort_index", tid, 0);
  sort["args"]["sort_index"] = tid;
  put(sort);
}

TraceRecorder::TraceRecorder(const std::string &title, FILE *out) : out_(out) {
  fputs("{\"displayTimeUnit\": \"ms\", \"traceEvents\": [", out_);
  Json::Value process = event("M", "process_name", kCallerTrack, 0);
  process["args"]["name"] = title;
  put(process);
  for (const TrackName &track : kTrackNames) nameTrack(track.tid, track.name);
}

void TraceRecorder::beginSlice(int line, const std::string &text, int64_t us) {
  slice_ = event("X", text, kCallerTrack, us);
  slice_["args"]["line"] = line;
  lastUs_ = std::max(lastUs_, us);
}

void TraceRecorder::endSlice(int64_t us) {
  // With no slice open this does nothing, so finish() can call it unconditionally. A slice begun
  // at 1500 and ended at 4200 gets dur 2700.
  if (slice_.isNull()) return;
  slice_["dur"] = static_cast<Json::Int64>(us - slice_["ts"].asInt64());
  put(slice_);
  slice_ = Json::Value();
  lastUs_ = std::max(lastUs_, us);
}

int TraceRecorder::track(TimelineKind kind, const Json::Value &fields) {
  switch (kind) {
    case TimelineKind::Log:
      return kLogTrack;
    case TimelineKind::Perf:
      return kPerfTrack;
    case TimelineKind::Gamed:
      return kGamedTrack;
    case TimelineKind::Tool:
      return kToolTrack;
    case TimelineKind::Proc: {
      if (!fields.isMember("thread")) return kCallerTrack;
      const std::string thread = fields["thread"].asString();
      auto found = threadTracks_.find(thread);
      if (found != threadTracks_.end()) return found->second;
      int tid = kFirstThreadTrack + static_cast<int>(threadTracks_.size());
      threadTracks_[thread] = tid;
      nameTrack(tid, "sched_group_id of thread " + thread);
      return tid;
    }
    default:
      return kCallerTrack;
  }
}

void TraceRecorder::instant(int tid, const std::string &name, int64_t us, const Json::Value &args) {
  Json::Value out = event("i", name, tid, us);
  out["s"] = "t";
  out["args"] = args;
  put(out);
  lastUs_ = std::max(lastUs_, us);
}

// A profile is applied until the call that removes it: one span, with the handles.
void TraceRecorder::profileLine(const TimelineLine &line) {
  const Json::Value &fields = line.fields;
  if (fields["function"] != "perf_lock_use_profile" || fields["arguments"].size() != 2) return;
  int profile = fields["arguments"][1].asInt();
  if (profile == -1) {
    // An E with no open B would be unbalanced, so a removal with nothing applied leaves just its
    // instant.
    if (!profileApplied_) return;
    Json::Value end = event("E", "profile", kProfileTrack, line.us);
    end["args"]["removed with handle"] = fields["arguments"][0];
    end["args"]["result"] = fields["result"];
    put(end);
    profileApplied_ = false;
    return;
  }
  // B and E pair up as a stack within a track. Closing the old span first makes successive
  // profiles sit end to end instead of nesting.
  if (profileApplied_) {
    put(event("E", "profile", kProfileTrack, line.us));
  }
  Json::Value begin = event("B", "profile", kProfileTrack, line.us);
  begin["args"]["profile"] = profile;
  begin["args"]["handle"] = fields["result"];
  begin["args"]["line"] = line.line;
  put(begin);
  profileApplied_ = true;
}

void TraceRecorder::record(const TimelineLine &line) {
  if (line.kind == TimelineKind::Comment || line.kind == TimelineKind::Nothing) return;
  Json::Value args = line.fields;
  args["line"] = line.line;
  int tid = track(line.kind, line.fields);
  if (line.endUs > line.us) {
    // A fold: the run of lines it stands for, as one slice.
    Json::Value slice = event("X", line.text, tid, line.us);
    slice["dur"] = static_cast<Json::Int64>(line.endUs - line.us);
    slice["args"] = args;
    put(slice);
    lastUs_ = std::max(lastUs_, line.endUs);
    return;
  }
  // On the system process's track an answer says which it is: "flags 0x0 -> 0x1", "scale written
  // 0.5".
  std::string name =
      tid == kCallerTrack ? std::string(timelineKindName(line.kind)) + " " + line.text : line.text;
  instant(tid, name, line.us, args);
  if (line.kind == TimelineKind::Perf) profileLine(line);
}

void TraceRecorder::finish(int64_t endUs) {
  // Spans must not close before an event already written: with endUs 9000 and lastUs_ 9500, they
  // close at 9500.
  endUs = std::max(endUs, lastUs_);
  endSlice(endUs);
  if (profileApplied_) {
    Json::Value end = event("E", "profile", kProfileTrack, endUs);
    end["args"]["note"] = "still applied when the session ended";
    put(end);
    profileApplied_ = false;
  }
  fputs("\n]}\n", out_);
}

}  // namespace zangt::tool
