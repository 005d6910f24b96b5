/*
 * Turns what a replay saw the library do into timeline entries: a kind, a colour, one line of text
 * for people and, for most entries, JSON fields with the same facts for programs. The functions
 * keep no state and need no order of calls; whatever depends on earlier events, such as whether a
 * profile was in use, comes in as an argument. The last function differs in that it observes
 * nothing: it searches the catalog to warn when an outcome hangs on an assumed version code.
 */
#include "replay/effect_details.h"

#include <inttypes.h>
#include <stdio.h>

#include <set>

#include "catalog/catalog_reading.h"
#include "common/flattened.h"
#include "common/log_tag.h"
#include "common/properties.h"
#include "probe/scale_answers.h"
#include "zan_gt.h"

namespace zangt::tool {
namespace {

// daemonDetail passes just the low four bits of an opcode, so a value without a name here is shown
// as "?" and the entry is still made.
const char *stateName(uint32_t state) {
  switch (state) {
    case kAppStart:
      return "START";
    case kAppResume:
      return "RESUME";
    case kAppPause:
      return "PAUSE";
    case kAppStop:
      return "STOP";
    default:
      return "?";
  }
}

// Narrowed to 32 bits first, so a negative value prints as at most eight digits: -1 gives
// 0xffffffff, not sixteen f's.
std::string hex(int64_t value) {
  char text[32];
  snprintf(text, sizeof text, "0x%" PRIx32, static_cast<uint32_t>(value));
  return text;
}

Json::Value numbers(const std::vector<int> &values) {
  // Created as an array explicitly, so an empty list is written as [] and not as null.
  Json::Value out(Json::arrayValue);
  for (int value : values) out.append(value);
  return out;
}

// Returns an empty note for a call it has no words for, and perfDetail then leaves out the
// parentheses. A perf_lock_use_profile call without exactly two arguments is not read as a profile
// change and goes on to the network test.
std::string perfNote(const PerfCall &call, bool profileInUse) {
  if (call.function == "load") return "the performance-lock library was loaded";
  if (call.function == "unload") return "the performance-lock library was unloaded";
  if (call.function == "perf_lock_use_profile" && call.arguments.size() == 2) {
    int profile = call.arguments[1];
    if (profile != -1) return "apply profile " + std::to_string(profile);
    // deinit releases the lock whether or not a profile is applied.
    return profileInUse ? "remove the profile" : "release: no profile in use, nothing to remove";
  }
  if (std::optional<int> value = networkRequestValue(call)) {
    return "network request value " + std::to_string(*value);
  }
  return "";
}

// Tells apart three outcomes, tested in this order: the file is missing, it exists but has no
// content, or it has content. Just the first sets `exists`, and it leaves out `value` and
// `writes`.
TimelineDetail threadDetail(const ThreadFileSeen &thread) {
  TimelineDetail detail{TimelineKind::Proc, Colour::Green, ""};
  detail.fields["thread"] = thread.tid;
  detail.fields["file"] = thread.file;
  if (!thread.exists) {
    detail.fields["exists"] = false;
    detail.text = thread.file + ": no such file, the open failed (nothing written)";
    return detail;
  }
  int count = thread.writes;
  detail.fields["value"] = thread.content;
  detail.fields["writes"] = count;
  if (thread.content.empty()) {
    detail.text = thread.file + ": not written";
    return detail;
  }
  // A count of 0 beside some content leaves the bracket out, as no write was counted. With content
  // 5 and two writes the line ends in <- "5" (2 writes).
  detail.text = thread.file + " <- \"" + thread.content + "\"" +
                (count ? " (" + std::to_string(count) + (count == 1 ? " write)" : " writes)") : "");
  return detail;
}

}  // namespace

TimelineDetail logDetail(const LogLine &line) {
  std::string message = logText(line);
  std::string text = std::string(priorityLetter(line.priority)) + " " + message;
  // The library's own tag is dropped from the text, where it would repeat on line after line; the
  // `tag` field below keeps it in either case.
  std::string tag = line.tag == kLogTag ? "" : line.tag;
  if (!tag.empty()) text = "[" + tag + "] " + text;
  TimelineDetail detail{TimelineKind::Log, Colour::Dim, text};
  detail.fields["priority"] = priorityLetter(line.priority);
  detail.fields["tag"] = line.tag;
  detail.fields["message"] = message;
  return detail;
}

// `profileInUse` must describe the moment before this call. Taken after a removal, it would make
// that removal read as having had nothing to remove.
TimelineDetail perfDetail(const PerfCall &call, bool profileInUse) {
  std::string note = perfNote(call, profileInUse);
  TimelineDetail detail{TimelineKind::Perf, Colour::Magenta,
                        call.text() + (note.empty() ? "" : "  (" + note + ")")};
  detail.fields["function"] = call.function;
  detail.fields["arguments"] = numbers(call.arguments);
  detail.fields["list"] = numbers(call.list);
  detail.fields["result"] = call.result;
  detail.fields["note"] = note;
  return detail;
}

// The state is the low four bits of the opcode: 0x12 is looked up as 2. The `opcode` field keeps
// the whole number, so the upper bits are not lost.
TimelineDetail daemonDetail(const GamedMessage &message) {
  uint32_t opcode = message.opcode();
  TimelineDetail detail{TimelineKind::Gamed, Colour::Cyan,
                        "opcode " + std::to_string(opcode) + " (" + stateName(opcode & 0xF) +
                            ") name '" + message.name() + "', " +
                            std::to_string(message.bytes.size()) + " bytes"};
  detail.fields["opcode"] = opcode;
  detail.fields["state"] = stateName(opcode & 0xF);
  detail.fields["name"] = message.name();
  detail.fields["bytes"] = static_cast<Json::UInt64>(message.bytes.size());
  return detail;
}

TimelineDetail flagsDetail(int64_t before, int after) {
  TimelineDetail detail{TimelineKind::Flags, Colour::Green, hex(after) + " unchanged"};
  detail.fields["before"] = static_cast<uint32_t>(before);
  detail.fields["after"] = static_cast<uint32_t>(after);
  // `before` is narrowed to int for the comparison, because the same 32 bits can differ in sign at
  // 64: 0xffffffff held in an int64_t equals an `after` of -1 only once narrowed.
  if (after != static_cast<int>(before)) {
    // The note needs bit 0 to be newly set. From 0x2 to 0x3, 3 & ~2 & 1 is 1 and the note appears;
    // from 0x1 to 0x3 the bit was already there, the result is 0 and just the two values are
    // shown.
    detail.text = hex(before) + " -> " + hex(after) +
                  ((after & ~before & 1) ? " (bit 0 set: resolution override)" : "");
  }
  return detail;
}

TimelineDetail scaleDetail(int64_t type, float scale, bool fromCatalog) {
  TimelineDetail detail{TimelineKind::Scale, Colour::Green, "written " + formatFloat(scale)};
  detail.fields["type"] = static_cast<Json::Int64>(type);
  detail.fields["written"] = !isUntouched(scale);
  // An untouched scale returns before `value` is set, so a reader of the fields must look at
  // `written` first.
  if (isUntouched(scale)) {
    detail.text = "not written: the host keeps its own value";
    return detail;
  }
  // As text: nan, inf and -0 are values JSON numbers cannot hold.
  detail.fields["value"] = formatFloat(scale);
  // `fromCatalog` matters for this value alone, since here the number does not show whether it was
  // given or is missing. For other scales the `catalog` field is absent.
  if (scale == schema::kScaleNotGiven) {
    detail.fields["catalog"] = fromCatalog;
    detail.text = fromCatalog
                      ? "written -1: the catalog gives -1, which the host cannot tell from no value"
                      : "written -1: listed, but no catalog value for this scale";
  }
  return detail;
}

TimelineDetail networkDetail(int64_t first, int64_t second, int handle, bool requested) {
  // The handle is reported even when no request went out, because the library returned one to its
  // caller either way. The std::string in the middle is needed: without it two plain character
  // pointers would be added.
  TimelineDetail detail{TimelineKind::Net, Colour::Green,
                        (requested ? "" : "no request: no performance-lock library is bound; ") +
                            std::string("returned lock handle ") + std::to_string(handle)};
  detail.fields["first"] = static_cast<Json::Int64>(first);
  detail.fields["second"] = static_cast<Json::Int64>(second);
  detail.fields["handle"] = handle;
  detail.fields["requested"] = requested;
  return detail;
}

// The counterpart of daemonDetail for a message that did not go out. It shares the kind and
// colour, and daemonDetail sets no `sent` field, so that field tells the two apart.
TimelineDetail noticeDetail(const char *outcome, const std::string &cause) {
  TimelineDetail detail{TimelineKind::Gamed, Colour::Cyan,
                        std::string("no message: ") + outcome + " (" + cause + ")"};
  detail.fields["sent"] = false;
  detail.fields["outcome"] = outcome;
  detail.fields["cause"] = cause;
  return detail;
}

// `error` is used only when `listening` is false.
TimelineDetail daemonUpDetail(bool listening, const std::string &error) {
  const std::string socket = DeviceSession::daemonSocket();
  return {TimelineKind::Tool, Colour::Yellow,
          listening ? "game daemon listening at " + socket
                    : "could not listen at " + socket + ": " + error};
}

TimelineDetail daemonDownDetail() {
  return {TimelineKind::Tool, Colour::Yellow,
          "game daemon gone: nothing listens at " + std::string(DeviceSession::daemonSocket())};
}

// `threadCount` is the number asked for and appears only when spawning failed; on success the
// count and the ids come from the child itself.
TimelineDetail spawnDetail(const SpawnedChild &child, int64_t threadCount) {
  if (child.pid < 0) {
    // No process to report: the library is not called with a pid that names none.
    return {TimelineKind::Tool, Colour::Yellow,
            "could not spawn a process with " + std::to_string(threadCount) +
                " threads: " + child.failure + "; activity_trigger_process_start not called"};
  }
  std::string list;
  for (int tid : child.threads) list += " " + std::to_string(tid);
  TimelineDetail detail{TimelineKind::Tool, Colour::Yellow,
                        "spawned process " + std::to_string(child.pid) + " with " +
                            std::to_string(child.threads.size()) + " threads:" + list};
  detail.fields["pid"] = child.pid;
  detail.fields["threads"] = numbers(child.threads);
  return detail;
}

// The pid doubles as the thread id because on Linux a process's main thread has the same number as
// the process.
TimelineDetail laidOutDetail(int pid) {
  const std::string id = std::to_string(pid);
  TimelineDetail detail{TimelineKind::Tool, Colour::Yellow,
                        "laid out proc/" + id + " with 1 thread: " + id + " (no process spawned)"};
  detail.fields["pid"] = pid;
  detail.fields["threads"] = numbers({pid});
  return detail;
}

// Puts the reason why nothing could be written before the lines of single threads. The result is
// empty when there were threads and files but `threads` holds none to show.
std::vector<TimelineDetail> processStartDetails(const ProcessStartSeen &seen) {
  const std::string pid = std::to_string(seen.pid);
  std::vector<TimelineDetail> details;
  Json::Value process(Json::objectValue);
  process["pid"] = seen.pid;
  // The switched-off property is tested first, as it explains a start without thread writes
  // whatever the task folder holds.
  if (seen.colocationOff) {
    process["colocation"] = false;
    details.push_back({TimelineKind::Proc, Colour::Green,
                       std::string(kColocateProperty) + " is '" + *seen.colocationOff +
                           "': colocation is switched off, the library did nothing for this start",
                       process});
  } else if (seen.threadCount == 0) {
    details.push_back({TimelineKind::Proc, Colour::Green,
                       "no proc/" + pid + "/task under the device root: no thread to write",
                       process});
  }
  if (seen.threadCount && !seen.anyFile) {
    // A real kernel without the files: one line, not one per thread.
    details.push_back({TimelineKind::Proc, Colour::Green,
                       "no thread of " + pid + " has a sched_group_id file (" +
                           std::to_string(seen.threadCount) +
                           " threads): every open failed, nothing written",
                       process});
  }
  // Whatever `threads` holds gets a line here, even after a summary above. Keeping a kernel
  // without the files to one line therefore relies on `threads` being empty in that case.
  for (const ThreadFileSeen &thread : seen.threads) details.push_back(threadDetail(thread));
  return details;
}

}  // namespace zangt::tool

namespace zangt::tool {

// Returns nothing unless the string has a package, an activity and a version, and at least one
// list names that package and activity for particular versions only.
std::optional<TimelineDetail> assumedVersionDetail(const LibraryCatalog &held,
                                                   const char *flattened) {
  FlattenedCopy copy;
  FlattenedTokens split = splitFlattened(flattened, copy);
  if (!split.package || !split.activity || !split.version) return std::nullopt;
  std::string lists;
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    if (!schema::comparesVersion(schema::kLists[id])) continue;
    std::set<std::string> versions;
    bool anyVersion = false;
    for (const ListEntry &entry : held.lists[id]) {
      if (entry.package != split.package || !fieldMatches(entry.activity, split.activity)) continue;
      // An entry without a version accepts whichever is installed, so a single one means the
      // assumed code cannot decide this list's answer, and the list is skipped below.
      anyVersion = anyVersion || !entry.version;
      if (entry.version) versions.insert(*entry.version);
    }
    if (anyVersion || versions.empty()) continue;
    std::string codes;
    for (const std::string &code : versions) {
      // The codes come from a set, so duplicates appear once and the order is that of text: "10"
      // stands before "9". With 10 and 20 listed and 20 assumed this gives "10, 20 (assumed)"; no
      // mark at all means the assumed code matches none of them.
      codes += (codes.empty() ? "" : ", ") + code + (code == split.version ? " (assumed)" : "");
    }
    lists += std::string(lists.empty() ? "" : "; ") + schema::kLists[id].name + " lists " +
             split.package + "/" + split.activity + " only for " +
             (versions.size() == 1 ? "version " : "versions ") + codes;
  }
  if (lists.empty()) return std::nullopt;
  return TimelineDetail{TimelineKind::Tool, Colour::Yellow,
                        "the outcome rests on the version code, " + std::string(split.version) +
                            " assumed: " + lists + " (--version-code " + split.package +
                            "=N gives the installed one)"};
}

}  // namespace zangt::tool
