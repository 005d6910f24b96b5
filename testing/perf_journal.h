// The journal that the stub performance-lock libraries append to (ZAN_PERF_STUB_JOURNAL).
#pragma once

#include <string>
#include <vector>

namespace zangt::testing {

class PerfJournal {
 public:
  // Points ZAN_PERF_STUB_JOURNAL at `path` (truncated) for as long as the object lives.
  explicit PerfJournal(std::string path);
  ~PerfJournal();
  PerfJournal(const PerfJournal &) = delete;
  PerfJournal &operator=(const PerfJournal &) = delete;

  // Every line so far: "load", "perf_lock_use_profile(H, P) = R",
  // "perf_lock_acq(H, D, [A, B], C) = R", "unload".
  std::vector<std::string> lines() const;
  // Lines written since the last call of take().
  std::vector<std::string> take();
  void clear();

 private:
  std::string path_;
  size_t taken_ = 0;
};

}  // namespace zangt::testing
