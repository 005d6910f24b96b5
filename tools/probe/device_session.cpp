#include "probe/device_session.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/colocation_switch.h"
#include "probe/scale_answers.h"

namespace zangt::tool {

namespace {

LogListening *gListening = nullptr;  // the innermost listening, which gets every line

// Where the tree layOutProcess lays out waits between calls: under the root, where the library
// reads nothing.
constexpr const char kSpareProcess[] = "laid-out-process";

}  // namespace

LogListening::LogListening(std::function<void(const LogLine &)> listener)
    : listener_(std::move(listener)), outer_(gListening) {
  gListening = this;
  sim::gLogSink = forward;
}

LogListening::~LogListening() {
  // Correct only when listenings end in the reverse order of their start; the sink is cleared with
  // the outermost.
  gListening = outer_;
  sim::gLogSink = outer_ ? forward : nullptr;
}

void LogListening::forward(const LogLine &line) { gListening->listener_(line); }

DeviceSession::DeviceSession(Library &library) : library_(library) {}

// Members go in reverse order of declaration, so the listening, the daemon and the journal end
// before the device root.
DeviceSession::~DeviceSession() = default;

void DeviceSession::writeFile(const std::string &relative, const std::string &content) const {
  root_.writeFile(relative, content);
}

void DeviceSession::linkRealProc() const { root_.linkRealProc(); }

void DeviceSession::dumpLists() {
  library_.printWhiteListedApps();
  library_.printAnimScalesApps();
}

float DeviceSession::scale(const char *flattened, int type) {
  // Filled in beforehand so that a call which writes nothing can be told from one that answers.
  float value = untouchedScale();
  library_.animationScalesCheck(flattened, type, &value);
  return value;
}

bool DeviceSession::scales(const char *flattened, float (&scales)[schema::kScaleTypeCount]) {
  return askScales(library_, flattened, scales);
}

void DeviceSession::listenToLog(std::function<void(const LogLine &)> listener) {
  // The old listening ends first, so that the new one remembers the outer listening and not the
  // one it replaces.
  listening_.reset();
  listening_.emplace(std::move(listener));
}

void DeviceSession::recordPerfCalls() { journal_.emplace(root_.at("perf-journal")); }

std::vector<PerfCall> DeviceSession::takePerfCalls() {
  return journal_ ? journal_->take() : std::vector<PerfCall>();
}

bool DeviceSession::daemonUp(std::string &error) {
  daemon_ = std::make_unique<sim::GamedListener>(root_.gamedSocketPath());
  // `error` is written only on failure, and errno must be read before another call changes it.
  if (!daemon_->listening()) error = strerror(errno);
  return daemon_->listening();
}

std::vector<GamedMessage> DeviceSession::takeDaemonMessages() {
  return daemon_ ? daemon_->drain() : std::vector<GamedMessage>();
}

// The session's process starts: the child it spawns, the task ids it mirrors under the device
// root, and what the library wrote into each thread's sched_group_id.

namespace {

// The library does nothing at all when the switch is off, not even a log line, so only the
// switch, read by the library's own rule, can say.
std::optional<std::string> colocationOff() {
  char value[PROPERTY_VALUE_MAX];
  if (colocationEnabled(value)) return std::nullopt;
  return std::string(value);
}

// The thread ids under proc/<pid>/task, in numeric order.
std::vector<std::string> taskIds(const std::string &taskFolder) {
  std::vector<std::string> tids;
  if (DIR *dir = opendir(taskFolder.c_str())) {
    while (const dirent *entry = readdir(dir)) {
      if (entry->d_name[0] != '.') tids.push_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(tids.begin(), tids.end(), [](const std::string &a, const std::string &b) {
    return atoi(a.c_str()) < atoi(b.c_str());
  });
  return tids;
}

ThreadFileSeen threadFile(const std::string &root, const std::string &tid,
                          std::map<std::string, int> &writes) {
  ThreadFileSeen seen;
  seen.tid = tid;
  seen.file = "proc/" + tid + "/sched_group_id";
  std::ifstream in(root + "/" + seen.file);
  seen.exists = static_cast<bool>(in);
  if (!seen.exists) return seen;
  seen.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  seen.writes = writes.count(tid) ? writes[tid] : 0;
  return seen;
}

}  // namespace

SpawnedChild DeviceSession::spawnProcess(int threadCount) {
  child_ = std::make_unique<sim::SpawnedProcess>(threadCount);
  SpawnedChild spawned{child_->pid(), {}, child_->failure()};
  if (spawned.pid < 0) {
    child_.reset();
    return spawned;
  }
  spawned.threads = child_->threads();
  if (!std::filesystem::is_symlink(root_.at("proc"))) {
    root_.addProcess(spawned.pid, spawned.threads);
    mirrored_.push_back(root_.at("proc/" + std::to_string(spawned.pid)));
    for (int tid : spawned.threads) {
      if (tid != spawned.pid) mirrored_.push_back(root_.at("proc/" + std::to_string(tid)));
    }
  }
  return spawned;
}

bool DeviceSession::layOutProcess(int pid) {
  struct stat info;
  const std::string id = std::to_string(pid);
  const std::string folder = root_.at("proc/" + id);
  if (std::filesystem::is_symlink(root_.at("proc")) || lstat(folder.c_str(), &info) == 0) {
    return false;
  }
  // One tree serves every call, renamed to the pid: a file the library wrote costs a block to
  // free, and on a disk that discards freed blocks a fresh tree each time costs half a
  // millisecond.
  const std::string spare = root_.at(kSpareProcess);
  if (sparePid_ < 0) {
    root_.addProcess(pid, {pid});
    if (rename(folder.c_str(), spare.c_str()) != 0) return false;
  } else if (sparePid_ != pid) {
    rename((spare + "/task/" + std::to_string(sparePid_)).c_str(), (spare + "/task/" + id).c_str());
  }
  sparePid_ = pid;
  if (rename(spare.c_str(), folder.c_str()) != 0) return false;
  laidOut_ = true;
  return true;
}

ProcessStartSeen DeviceSession::processStart(const char *flattened, int pid) {
  std::vector<std::string> tids = taskIds(root_.at("proc/" + std::to_string(pid) + "/task"));
  writeWatcher_.watch(root_.path(), tids);
  ProcessStartSeen seen;
  seen.pid = pid;
  seen.colocationOff = colocationOff();
  library_.processStart(flattened, pid);
  std::map<std::string, int> writes = writeWatcher_.writes();
  seen.threadCount = tids.size();
  seen.anyFile = std::any_of(tids.begin(), tids.end(), [&](const std::string &tid) {
    return access(root_.at("proc/" + tid + "/sched_group_id").c_str(), F_OK) == 0;
  });
  if (seen.anyFile) {
    for (const std::string &tid : tids)
      seen.threads.push_back(threadFile(root_.path(), tid, writes));
  }
  for (const std::string &dir : mirrored_) sim::removeTree(dir);
  mirrored_.clear();
  if (laidOut_) {
    // Emptied for the next call, and out of proc until then.
    const std::string folder = root_.at("proc/" + std::to_string(pid));
    truncate((folder + "/sched_group_id").c_str(), 0);
    rename(folder.c_str(), root_.at(kSpareProcess).c_str());
    laidOut_ = false;
  }
  child_.reset();
  return seen;
}

}  // namespace zangt::tool
