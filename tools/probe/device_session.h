// The simulated device, and the only way the tool reaches it: the device root, the library
// loaded in it, the library's log as it is written, the performance-lock journal, the game
// daemon's listener, and the processes whose threads the library writes to. replay and query
// ask it by name; nothing else in the tool includes the simulator.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_schema.h"
#include "probe/loaded_library.h"
#include "probe/session_records.h"
#include "sim/device_root.h"
#include "sim/gamed_listener.h"
#include "sim/spawned_process.h"
#include "sim/thread_writes.h"

namespace zangt::tool {

using sim::GamedMessage;

// The library's log lines go to `listener` as they are written, for as long as the object
// lives. The one setter of the simulator's log sink: a listening started inside another ends
// first and gives the lines back to the outer one.
class LogListening {
 public:
  explicit LogListening(std::function<void(const LogLine &)> listener);
  ~LogListening();
  LogListening(const LogListening &) = delete;
  LogListening &operator=(const LogListening &) = delete;

 private:
  static void forward(const LogLine &line);
  std::function<void(const LogLine &)> listener_;
  LogListening *outer_;
};

// A child process the session started for a process-start.
struct SpawnedChild {
  int pid = -1;  // -1: it could not be started, and `failure` says why
  std::vector<int> threads;
  std::string failure;
};

// One thread's sched_group_id file after a process start.
struct ThreadFileSeen {
  std::string tid;
  std::string file;  // relative to the device root
  bool exists = false;
  std::string content;
  int writes = 0;  // each write counted, which the content alone cannot tell
};

// What a process start did under the device root.
struct ProcessStartSeen {
  int pid = 0;
  // The colocation switch's text when it is off: then the library did nothing at all.
  std::optional<std::string> colocationOff;
  size_t threadCount = 0;  // the threads under proc/<pid>/task; 0 when there is no such folder
  bool anyFile = false;    // whether any of them has a sched_group_id file
  std::vector<ThreadFileSeen> threads;  // each one's file, when some has one
};

class DeviceSession {
 public:
  // A fresh, empty device root for `library`, exported as the library's for as long as the
  // session lives.
  explicit DeviceSession(Library &library);
  ~DeviceSession();
  DeviceSession(const DeviceSession &) = delete;
  DeviceSession &operator=(const DeviceSession &) = delete;

  // The device root.
  const std::string &rootPath() const { return root_.path(); }
  std::string at(const std::string &relative) const { return root_.at(relative); }
  // Writes a file under the root, creating the folders on its way.
  void writeFile(const std::string &relative, const std::string &content) const;
  // proc becomes a link to the real /proc.
  void linkRealProc() const;
  std::string catalogPath() const { return root_.catalogPath(); }
  void writeCatalog(const std::string &content) const { root_.writeCatalog(content); }

  // The library's entry points, as the system process calls them.
  void init() { library_.init(); }
  void deinit() { library_.deinit(); }
  // printWhiteListedApps, then printAnimScalesApps.
  void dumpLists();
  void start(const char *flattened, int *flags) { library_.start(flattened, flags); }
  void resume(const char *flattened) { library_.resume(flattened); }
  void pause(const char *flattened) { library_.pause(flattened); }
  void stop(const char *flattened) { library_.stop(flattened); }
  // What animationScalesCheck left in the system process's float for scale `type` (untouchedScale()
  // when nothing).
  float scale(const char *flattened, int type);
  // Each type's, as askScales asks them; whether any was written.
  bool scales(const char *flattened, float (&scales)[schema::kScaleTypeCount]);
  int network(int first, int second, const char *flattened) {
    return library_.networkOptsCheck(first, second, flattened);
  }
  bool isListed(const char *flattened, WhiteListId id) {
    return library_.isWhiteListed(flattened, id);
  }
  const char *listName(WhiteListId id) { return library_.getWhiteListName(id); }

  // The library's log lines to `listener` as they are written, until stopLogListening().
  void listenToLog(std::function<void(const LogLine &)> listener);
  void stopLogListening() { listening_.reset(); }

  // The stub's journal, kept under the root from now on; the calls made since the last take.
  void recordPerfCalls();
  std::vector<PerfCall> takePerfCalls();

  // A game daemon listening where the library looks for it; false with `error` when it cannot.
  bool daemonUp(std::string &error);
  void daemonDown() { daemon_.reset(); }
  // What reached the daemon since the last take (nothing when none is up).
  std::vector<GamedMessage> takeDaemonMessages();
  // The daemon's socket, relative to the root.
  static const char *daemonSocket() { return sim::DeviceRoot::gamedSocketRelative(); }

  // A child with `threadCount` threads, alive until the next processStart; unless the root's
  // proc is the real one, the root mirrors its task ids with empty sched_group_id files, since
  // the host kernel has none.
  SpawnedChild spawnProcess(int threadCount);
  // The folders the library reads of a process with the one thread `pid` (its task folder and
  // an empty sched_group_id), standing for a process no one spawned, until the next
  // processStart; a few microseconds where a spawn takes a millisecond. False, and nothing laid
  // out, when the root already has a proc/PID or its proc is the real one.
  bool layOutProcess(int pid);
  // activity_trigger_process_start for `pid`, and every thread file as it stands after; the
  // spawned child and what was laid out are gone afterwards.
  ProcessStartSeen processStart(const char *flattened, int pid);

 private:
  Library &library_;
  sim::DeviceRoot root_;
  std::optional<sim::PerfJournal> journal_;
  std::unique_ptr<sim::GamedListener> daemon_;
  std::unique_ptr<sim::SpawnedProcess> child_;
  std::vector<std::string> mirrored_;  // the child's folders under the root's proc
  sim::ThreadWriteWatcher writeWatcher_;
  int sparePid_ = -1;     // the pid of the tree layOutProcess keeps, -1 when none
  bool laidOut_ = false;  // that tree stands under proc for the next processStart
  std::optional<LogListening> listening_;
};

}  // namespace zangt::tool
