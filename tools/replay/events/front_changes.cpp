#include "replay/events/front_changes.h"

#include <algorithm>
#include <utility>

namespace zangt::tool {
namespace {

// However the times run (a clock going back, every line at one time), what is held stays
// bounded.
constexpr size_t kMaxHeld = 256;

bool timed(const SeenActivity &a, const SeenActivity &b) { return a.micros >= 0 && b.micros >= 0; }

uint64_t lineDistance(const SeenActivity &a, const SeenActivity &b) {
  return a.line > b.line ? a.line - b.line : b.line - a.line;
}

bool near(const SeenActivity &a, const SeenActivity &b) {
  if (timed(a, b)) {
    int64_t apart = a.micros > b.micros ? a.micros - b.micros : b.micros - a.micros;
    return apart <= kFrontNearMicros;
  }
  return lineDistance(a, b) <= kFrontNearLines;
}

bool same(const SeenActivity &a, const SeenActivity &b) {
  return a.user == b.user && a.package == b.package && a.activity == b.activity;
}

}  // namespace

void FrontChanges::expire(const SeenActivity &now) {
  auto gone = [&](const SeenActivity &held) { return !near(held, now); };
  resumes_.erase(std::remove_if(resumes_.begin(), resumes_.end(), gone), resumes_.end());
  while (resumes_.size() > kMaxHeld) resumes_.pop_front();
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (gone(it->seen) || waiting_.size() > kMaxHeld) {
      unmatched(it->change);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
}

void FrontChanges::resumed(const SeenActivity &seen) {
  expire(seen);
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                [&](const Waiting &held) {
                                  return same(held.seen, seen) && near(held.seen, seen);
                                }),
                 waiting_.end());
  resumes_.push_back(seen);
}

void FrontChanges::changed(const SeenActivity &seen, FrontChange change) {
  expire(seen);
  bool resumed = std::any_of(resumes_.begin(), resumes_.end(), [&](const SeenActivity &held) {
    return same(held, seen) && near(held, seen);
  });
  if (!resumed) waiting_.push_back({seen, std::move(change)});
}

void FrontChanges::finish() {
  for (const Waiting &held : waiting_) unmatched(held.change);
  waiting_.clear();
  resumes_.clear();
}

void FrontChanges::unmatched(const FrontChange &change) {
  ++count_;
  // Kept by line, so that the first in the log are the ones named whatever expired first.
  first_.push_back(change);
  std::sort(first_.begin(), first_.end(),
            [](const FrontChange &a, const FrontChange &b) { return a.line < b.line; });
  if (first_.size() > kMaxFrontChangesKept) first_.pop_back();
}

}  // namespace zangt::tool
