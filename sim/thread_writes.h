// Counts the writes to each thread's sched_group_id under a device root while the library
// runs, through inotify: the file's content alone cannot tell one write from two.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zangt::sim {

class ThreadWriteWatcher {
 public:
  // Watches proc/<tid>/ under `root` for each thread id given.
  ThreadWriteWatcher(const std::string &root, const std::vector<std::string> &tids);
  ~ThreadWriteWatcher();
  ThreadWriteWatcher(const ThreadWriteWatcher &) = delete;
  ThreadWriteWatcher &operator=(const ThreadWriteWatcher &) = delete;

  // The writes seen so far, by thread id; a thread without any is absent.
  std::map<std::string, int> writes();

 private:
  int fd_ = -1;
  std::map<int, std::string> watches_;
};

}  // namespace zangt::sim
