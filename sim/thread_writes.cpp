#include "sim/thread_writes.h"

#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace zangt::sim {

ThreadWriteWatcher::ThreadWriteWatcher() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

void ThreadWriteWatcher::watch(const std::string &root, const std::vector<std::string> &tids) {
  for (const std::string &tid : tids) {
    // inotify merges an event with an identical one still unread, so two writes in a row would
    // count once; each write's close lies between them and keeps them apart.
    int wd = fd_ >= 0 ? inotify_add_watch(fd_, (root + "/proc/" + tid).c_str(),
                                          IN_MODIFY | IN_CLOSE_WRITE)
                      : -1;
    if (wd >= 0) watches_[wd] = tid;
  }
}

ThreadWriteWatcher::~ThreadWriteWatcher() {
  if (fd_ >= 0) close(fd_);
}

std::map<std::string, int> ThreadWriteWatcher::writes() {
  std::map<std::string, int> counts;
  if (fd_ < 0) return counts;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t length; (length = read(fd_, buffer, sizeof buffer)) > 0;) {
    for (char *at = buffer; at < buffer + length;) {
      auto *change = reinterpret_cast<inotify_event *>(at);
      auto watched = watches_.find(change->wd);
      if ((change->mask & IN_MODIFY) && change->len && watched != watches_.end() &&
          strcmp(change->name, "sched_group_id") == 0)
        ++counts[watched->second];
      at += sizeof(inotify_event) + change->len;
    }
  }
  // Their IN_IGNORED events come on a later read, under numbers no new watch takes.
  for (const auto &[wd, tid] : watches_) inotify_rm_watch(fd_, wd);
  watches_.clear();
  return counts;
}

}  // namespace zangt::sim
