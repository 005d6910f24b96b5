// The journal that the stub performance-lock libraries append to (ZAN_PERF_STUB_JOURNAL),
// handed over as parsed calls: this is the one reader of the stub's text.
#pragma once

#include <string>
#include <vector>

namespace zangt::sim {

// The stub that exports both functions and records every call, bound by this bare name.
constexpr const char kRecordingStub[] = "libperflock-stub.so";

struct PerfCall {
  // "load", "unload", "perf_lock_use_profile" or "perf_lock_acq".
  std::string function;
  // use_profile: handle, profile. acq: handle, duration, count.
  std::vector<int> arguments;
  std::vector<int> list;  // acq's value list
  int result = 0;
  // The line as the stub wrote it: "perf_lock_acq(H, D, [A, B], C) = R".
  std::string text() const;
};

// Each call's text, in order.
std::vector<std::string> texts(const std::vector<PerfCall> &calls);

class PerfJournal {
 public:
  // Points ZAN_PERF_STUB_JOURNAL at `path` (truncated) for as long as the object lives.
  explicit PerfJournal(std::string path);
  ~PerfJournal();
  PerfJournal(const PerfJournal &) = delete;
  PerfJournal &operator=(const PerfJournal &) = delete;

  // Every call so far, with the stub's load and unload.
  std::vector<PerfCall> calls() const;
  // Calls made since the last call of take().
  std::vector<PerfCall> take();
  void clear();

 private:
  std::string path_;
  size_t taken_ = 0;  // the bytes already taken
};

}  // namespace zangt::sim
