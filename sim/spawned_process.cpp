/*
 * Forks a child that parks its threads, steering it over two pipes: the child reports that it
 * runs, waits for a go byte, makes its threads and reports again. The parent lists the child's
 * tasks before sending the go, and threads() later leaves those out of a fresh reading of /proc.
 */
#include "sim/spawned_process.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace zangt::sim {

SpawnedProcess::SpawnedProcess(int threadCount) {
  int ready[2], go[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    failure_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  if (pipe2(go, O_CLOEXEC) != 0) {
    failure_ = std::string("pipe: ") + strerror(errno);
    close(ready[0]);
    close(ready[1]);
    return;
  }
  fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) failure_ = std::string("fork: ") + strerror(errno);
  if (pid_ == 0) {
    // Never outlive the tool, and leave the tool's signal handling (removing its device root)
    // to the tool itself.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    close(ready[0]);
    // While the child held this write end, its read below could not see end of file if the parent
    // died.
    close(go[1]);
    char byte;
    (void)!write(ready[1], "a", 1);
    if (read(go[0], &byte, 1) != 1) _exit(1);
    // Starts at 1 because the main thread counts: a threadCount of 3 creates two more.
    for (int i = 1; i < threadCount; ++i) {
      pthread_t thread;
      pthread_create(
          &thread, nullptr,
          [](void *) -> void * {
            for (;;) pause();
          },
          nullptr);
    }
    (void)!write(ready[1], "x", 1);
    for (;;) pause();
  }
  close(ready[1]);
  close(go[0]);
  char byte;
  if (pid_ > 0 && read(ready[0], &byte, 1) == 1) {
    for (int tid : tasks()) {
      // The main thread's id equals the pid; kept out of runtime_, it stays in threads().
      if (tid != pid_) runtime_.push_back(tid);
    }
    if (write(go[1], "g", 1) != 1 || read(ready[0], &byte, 1) != 1) {
      failure_ = "the child ended before its threads were made";
      stop();
    }
  } else {
    if (pid_ > 0) failure_ = "the child ended before it was ready";
    stop();
  }
  close(go[1]);
  close(ready[0]);
}

SpawnedProcess::~SpawnedProcess() { stop(); }

std::vector<int> SpawnedProcess::threads() const {
  std::vector<int> tids;
  for (int tid : tasks()) {
    if (std::find(runtime_.begin(), runtime_.end(), tid) == runtime_.end()) tids.push_back(tid);
  }
  return tids;
}

std::vector<int> SpawnedProcess::tasks() const {
  std::vector<int> tids;
  // After stop() the path is /proc/-1/task, which does not open, so the list is empty.
  if (DIR *dir = opendir(("/proc/" + std::to_string(pid_) + "/task").c_str())) {
    while (const dirent *entry = readdir(dir)) {
      if (entry->d_name[0] != '.') tids.push_back(atoi(entry->d_name));
    }
    closedir(dir);
  }
  std::sort(tids.begin(), tids.end());
  return tids;
}

void SpawnedProcess::stop() {
  // Without this check, kill(-1) would signal every process the caller may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

}  // namespace zangt::sim
