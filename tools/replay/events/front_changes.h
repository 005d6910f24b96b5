// The front changes of a log (wm_set_resumed_activity) that no restart or resume of the same
// component is near. The library hears of the front only through those calls, so a session
// whose front app changes without one (a monkey launch, focus moving between windows) would
// otherwise play as quiet as the phone was not. Fed in the log's order; bounded memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

namespace zangt::tool {

struct FrontChange {
  uint64_t line;
  std::string time;
  std::string tag;
  int32_t user;
  std::string component;  // as logged
};

constexpr size_t kMaxFrontChangesKept = 5;
// Near: within a second of log time, or within as many lines when either has no time.
constexpr int64_t kFrontNearMicros = 1000000;
constexpr uint64_t kFrontNearLines = 20;

// An activity a line names, as the two kinds of line are held against each other.
struct SeenActivity {
  uint64_t line = 0;
  int64_t micros = -1;  // -1 without a time
  int32_t user = 0;
  std::string package, activity;
};

class FrontChanges {
 public:
  void resumed(const SeenActivity &seen);
  void changed(const SeenActivity &seen, FrontChange change);
  // Every change still waiting for a resume has none.
  void finish();
  uint64_t count() const { return count_; }
  const std::vector<FrontChange> &first() const { return first_; }

 private:
  struct Waiting {
    SeenActivity seen;
    FrontChange change;
  };
  void expire(const SeenActivity &now);
  void unmatched(const FrontChange &change);

  std::deque<SeenActivity> resumes_;  // those a later change may still be near
  std::deque<Waiting> waiting_;       // changes a later resume may still be near
  uint64_t count_ = 0;
  std::vector<FrontChange> first_;
};

}  // namespace zangt::tool
