// Counts the writes to each thread's sched_group_id under a device root while the library
// runs, through inotify: the file's content alone cannot tell one write from two.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zangt::sim {

// One for a session: the kernel takes milliseconds to close an inotify descriptor, so one that
// lived for a single process start would cost more than the start.
class ThreadWriteWatcher {
 public:
  ThreadWriteWatcher();
  ~ThreadWriteWatcher();
  ThreadWriteWatcher(const ThreadWriteWatcher &) = delete;
  ThreadWriteWatcher &operator=(const ThreadWriteWatcher &) = delete;

  // Watches proc/<tid>/ under `root` for each thread id given.
  void watch(const std::string &root, const std::vector<std::string> &tids);
  // The writes seen since watch(), by thread id (a thread without any is absent); the watches
  // end.
  std::map<std::string, int> writes();

 private:
  int fd_ = -1;
  std::map<int, std::string> watches_;
};

}  // namespace zangt::sim
