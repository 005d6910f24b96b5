/*
 * Handles one process-start event: settles which process to report on, lists its threads under the
 * device root, has the library handle the start, then reads back each thread's sched_group_id. The
 * thread list ties the steps together: it feeds the write watcher, the checks for missing files
 * and the closing report. Everything the library may write to has to be in place before the call,
 * and the mirrored folders can go only after the files are read. Output goes through the two
 * callbacks, so this code decides what is said and in which order.
 */
#include "replay/replay_process.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "common/properties.h"
#include "replay/spawned_process.h"
#include "replay/thread_writes.h"
#include "sched/colocate.h"

namespace zangt::tool {
namespace {

// The library does nothing at all when the switch is off, not even a log line, so only the
// switch, read by the library's own rule, can say.
std::optional<std::string> colocationOff() {
  char value[PROPERTY_VALUE_MAX];
  // The call leaves the property's value in the buffer, which the report quotes when the switch is
  // off; nullopt means colocation is on.
  if (colocationEnabled(value)) return std::nullopt;
  return std::string(value);
}

Json::Value threadFields(const std::string &tid, const std::string &file) {
  Json::Value fields(Json::objectValue);
  fields["thread"] = tid;
  fields["file"] = file;
  return fields;
}

}  // namespace

void playProcessStart(Library &library, sim::DeviceRoot &root, const char *flattened,
                      const ScriptEvent &event, const ReportLine &report,
                      const std::function<void()> &flushEffects) {
  int pid = static_cast<int>(event.number);
  // Held until the function returns, so the child object outlives both the library call and the
  // reading of its threads' files.
  std::unique_ptr<SpawnedProcess> child;
  std::vector<std::string> fakeDirs;
  // A symlink is taken for the host's own proc tree, where nothing is mirrored; a plain folder can
  // be given entries for the child.
  bool realProc = std::filesystem::is_symlink(root.at("proc"));
  if (event.spawn) {
    child = std::make_unique<SpawnedProcess>(static_cast<int>(event.number));
    pid = child->pid();
    if (pid < 0) {
      // No process to report: the library is not called with a pid that names none.
      report(TimelineKind::Tool, Colour::Yellow,
             "could not spawn a process with " + std::to_string(event.number) +
                 " threads: " + child->failure() + "; activity_trigger_process_start not called",
             Json::Value(Json::objectValue));
      return;
    }
    std::vector<int> tids = child->threads();
    std::string list;
    for (int tid : tids) list += " " + std::to_string(tid);
    Json::Value fields(Json::objectValue);
    fields["pid"] = pid;
    fields["threads"] = Json::Value(Json::arrayValue);
    for (int tid : tids) fields["threads"].append(tid);
    report(TimelineKind::Tool, Colour::Yellow,
           "spawned process " + std::to_string(pid) + " with " + std::to_string(tids.size()) +
               " threads:" + list,
           fields);
    if (!realProc) {
      // The host kernel has no sched_group_id files: the device root mirrors the child's
      // task ids with empty ones, so the library's writes land somewhere they can be read.
      root.addProcess(pid, tids);
      fakeDirs.push_back(root.at("proc/" + std::to_string(pid)));
      // The main thread's id equals the pid, so its folder is already listed: pid 700 with threads
      // 700, 701 and 702 gives three folders, not four.
      for (int tid : tids) {
        if (tid != pid) fakeDirs.push_back(root.at("proc/" + std::to_string(tid)));
      }
    }
  }
  std::vector<std::string> tids;
  // Reading the task folder serves a spawned child and a pid named by the script alike. If it
  // cannot be opened the list stays empty, which is reported below.
  if (DIR *dir = opendir(root.at("proc/" + std::to_string(pid) + "/task").c_str())) {
    while (const dirent *entry = readdir(dir)) {
      if (entry->d_name[0] != '.') tids.push_back(entry->d_name);
    }
    closedir(dir);
  }
  // Compared as numbers, so that 999 comes before 1000; text order would reverse them.
  std::sort(tids.begin(), tids.end(), [](const std::string &a, const std::string &b) {
    return atoi(a.c_str()) < atoi(b.c_str());
  });
  // Built once the thread list is complete and before the library is called, so that writes made
  // during the call can be counted.
  ThreadWriteWatcher watcher(root.path(), tids);

  std::optional<std::string> off = colocationOff();
  library.processStart(flattened, pid);
  // The call's other effects are printed before any line about thread files.
  flushEffects();

  std::map<std::string, int> writes = watcher.writes();
  Json::Value processFields(Json::objectValue);
  processFields["pid"] = pid;
  if (off) {
    processFields["colocation"] = false;
    report(TimelineKind::Proc, Colour::Green,
           std::string(kColocateProperty) + " is '" + *off +
               "': colocation is switched off, the library did nothing for this start",
           processFields);
  } else if (tids.empty()) {
    report(TimelineKind::Proc, Colour::Green,
           "no proc/" + std::to_string(pid) + "/task under the device root: no thread to write",
           processFields);
  }
  // One existing file is enough for the per-thread report; a thread without one then gets its own
  // line there.
  bool anyFile = std::any_of(tids.begin(), tids.end(), [&](const std::string &tid) {
    return access(root.at("proc/" + tid + "/sched_group_id").c_str(), F_OK) == 0;
  });
  if (!tids.empty() && !anyFile) {
    // A real kernel without the files: one line, not one per thread.
    report(TimelineKind::Proc, Colour::Green,
           "no thread of " + std::to_string(pid) + " has a sched_group_id file (" +
               std::to_string(tids.size()) + " threads): every open failed, nothing written",
           processFields);
    // Makes the loop below do nothing. The cleanup goes by fakeDirs, so it is not affected.
    tids.clear();
  }
  for (const std::string &tid : tids) {
    std::string file = "proc/" + tid + "/sched_group_id";
    std::ifstream in(root.at(file));
    Json::Value fields = threadFields(tid, file);
    if (!in) {
      fields["exists"] = false;
      report(TimelineKind::Proc, Colour::Green,
             file + ": no such file, the open failed (nothing written)", fields);
      continue;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A thread with no counted write gives 0, and a value found in its file is then reported
    // without the bracketed count.
    int count = writes.count(tid) ? writes[tid] : 0;
    fields["value"] = content;
    fields["writes"] = count;
    if (content.empty()) {
      report(TimelineKind::Proc, Colour::Green, file + ": not written", fields);
    } else {
      report(
          TimelineKind::Proc, Colour::Green,
          file + " <- \"" + content + "\"" +
              (count ? " (" + std::to_string(count) + (count == 1 ? " write)" : " writes)") : ""),
          fields);
    }
  }
  // Done last because the loop above reads these files. The list is empty for a real proc tree and
  // for a pid named by the script, so nothing is removed there.
  for (const std::string &dir : fakeDirs) sim::removeTree(dir);
}

}  // namespace zangt::tool
