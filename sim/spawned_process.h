// A real child process with a chosen number of threads, for replay's process-start events.
#pragma once

#include <string>
#include <vector>

namespace zangt::sim {

// Alive, its threads parked, until the object goes; then killed and reaped. Threads that a
// runtime runs in every process (qemu-user has one) are not the script's: they are counted
// before the child makes its own, and left out of threads().
class SpawnedProcess {
 public:
  explicit SpawnedProcess(int threadCount);
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess &) = delete;
  SpawnedProcess &operator=(const SpawnedProcess &) = delete;

  // -1 when the child could not be started; failure() then says why.
  int pid() const { return pid_; }
  const std::string &failure() const { return failure_; }
  // Its thread ids from the real /proc, ascending.
  std::vector<int> threads() const;

 private:
  std::vector<int> tasks() const;
  void stop();
  int pid_ = -1;
  std::string failure_;
  std::vector<int> runtime_;
};

}  // namespace zangt::sim
