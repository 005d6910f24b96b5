// A real child process with a chosen number of threads, for replay's process-start events.
#pragma once

#include <vector>

namespace zangt::tool {

// Alive, its threads parked, until the object goes; then killed and reaped.
class SpawnedProcess {
 public:
  explicit SpawnedProcess(int threadCount);
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess &) = delete;
  SpawnedProcess &operator=(const SpawnedProcess &) = delete;

  int pid() const { return pid_; }
  // Its thread ids from the real /proc, ascending.
  std::vector<int> threads() const;

 private:
  void stop();
  int pid_ = -1;
};

}  // namespace zangt::tool
