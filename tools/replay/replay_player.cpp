/*
 * Drives the library through a session and lists under each event what it caused. The event source
 * calls Player::play for each event, and run dispatches it to the library call, which may log and
 * cause effects as it works. flushEffects collects those effects at each log line, after the
 * library calls that add a detail of their own, and at the event's end, so they stand between the
 * right log lines. profileInUse_, gamedMode_ and daemonUp_ carry over from event to event, while
 * eventLog_, messages_ and requested_ start afresh. initCatalog runs beforehand and supplies the
 * catalog line shown at each init.
 */
#include "replay/replay_player.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "catalog/catalog_schema.h"
#include "cli/files.h"
#include "cli/output.h"
#include "gamed/gamed_client.h"
#include "probe/device_properties.h"
#include "probe/scale_answers.h"
#include "replay/effect_details.h"

namespace zangt::tool {
namespace {

bool isLayout(const ScriptEvent &event) {
  return event.kind == ScriptEventKind::Blank || event.kind == ScriptEventKind::Comment;
}

// Drives the library through the session, one script event at a time; what each effect reads
// as is effect_details' to say.
class Player {
 public:
  Player(DeviceSession &device, const InitCatalog &catalog, Timeline &timeline)
      : device_(device), catalog_(catalog), timeline_(timeline) {}

  void play(const EventSource &events) {
    // Recording and listening start before the first event, so that its calls and log lines are
    // caught too.
    device_.recordPerfCalls();
    device_.listenToLog([this](const LogLine &line) {
      // Effects that happened before this line was written come first.
      flushEffects();
      TimelineDetail log = logDetail(line);
      // Kept for notice, which searches the current event's messages for the reason nothing was
      // sent.
      eventLog_.push_back(log.fields["message"].asString());
      detail(log);
    });
    events([this](const ScriptEvent &event, const LogOrigin *origin) { play(event, origin); });
    timeline_.flush();
    // The callback holds `this`, and playEvents uses a temporary Player, so listening has to end
    // before this method returns.
    device_.stopLogListening();
  }

 private:
  void play(const ScriptEvent &event, const LogOrigin *origin) {
    if (isLayout(event)) return layout(event);
    // With both cleared, the next comment or blank line after this event opens with a gap.
    blank_ = comment_ = false;
    // These three are reset before run because notice and network judge by what arrived during
    // this event alone.
    eventLog_.clear();
    messages_ = 0;
    requested_ = false;
    timeline_.beginEvent(event.line, event.text, eventWord(event.kind), origin);
    run(event);
    // Init, deinit and dump do not flush for themselves, so effects that follow their last log
    // line are picked up here.
    flushEffects();
    if (timeline_.added() == 0 && event.kind != ScriptEventKind::Set &&
        event.kind != ScriptEventKind::Unset) {
      detail({TimelineKind::Nothing, Colour::Dim, "(nothing: no log line, no effect)"});
    }
    timeline_.endEvent();
  }

  // A comment block reads as the heading of the events after it.
  void layout(const ScriptEvent &event) {
    bool isComment = event.kind == ScriptEventKind::Comment;
    // One gap separates blocks. For event, comment, comment, blank, blank: the first comment adds
    // a gap, the second continues its block, the first blank adds a gap and the second adds none.
    if (!blank_ && (!isComment || !comment_)) timeline_.gap();
    if (isComment) timeline_.comment(event.line, event.text);
    blank_ = !isComment;
    comment_ = isComment;
  }

  void detail(const TimelineDetail &line) {
    timeline_.add(line.kind, line.colour, line.text, line.fields);
  }

  void flushEffects() {
    for (const PerfCall &call : device_.takePerfCalls()) {
      // Described before profileInUse_ changes, so perfDetail gets the state the call met: a call
      // with -1 after one with 5 is described with true, and only then is the flag cleared.
      detail(perfDetail(call, profileInUse_));
      if (call.function == "perf_lock_use_profile" && call.arguments.size() == 2) {
        profileInUse_ = call.arguments[1] != -1;
      }
      if (call.function == "unload") profileInUse_ = false;
      requested_ = requested_ || call.function == "perf_lock_acq";
    }
    // Messages are listed after the perf calls of the same flush, whichever came first.
    for (const GamedMessage &message : device_.takeDaemonMessages()) {
      detail(daemonDetail(message));
      ++messages_;
    }
  }

  bool logSays(const char *format) const {
    return std::any_of(eventLog_.begin(), eventLog_.end(),
                       [&](const std::string &message) { return loggedWith(message, format); });
  }

  // In gamed mode a foreground change that sent the daemon nothing says why, as far as the
  // library's log and the tool's own daemon tell.
  void notice(const ScriptEvent &event, const char *flattened) {
    // Call it after flushEffects, since messages_ has to include what this event sent. The first
    // check that matches gives the only notice, so their order matters: the null test has to
    // precede strchr.
    if (!gamedMode_ || messages_) return;
    bool leaving = event.kind == ScriptEventKind::Pause || event.kind == ScriptEventKind::Stop;
    if (!flattened) return detail(noticeDetail("not reported", "the string is null"));
    if (event.kind == ScriptEventKind::Start && event.nullFlags) {
      return detail(noticeDetail("not reported", "the flags word is null"));
    }
    if (!strchr(flattened, '/')) {
      return detail(noticeDetail("not reported", "the string has no '/': no package to name"));
    }
    if (logSays(kPreviousAppLog)) {
      return detail(noticeDetail(
          "refused", std::string("a ") + (event.kind == ScriptEventKind::Stop ? "STOP" : "PAUSE") +
                         " for a package other than the one sent last"));
    }
    // A start or resume without the tool's daemon counts as lost at once. A pause or stop also
    // needs a log line from this event; with none it goes on to the last notice.
    if (!daemonUp_ && (!leaving || !eventLog_.empty())) {
      return detail(
          noticeDetail("lost", "nothing listens at " + std::string(DeviceSession::daemonSocket())));
    }
    for (const std::string &message : eventLog_) {
      if (loggedWith(message, kConnectFailedLog) || loggedWith(message, kSendFailedLog)) {
        return detail(noticeDetail("lost", message));
      }
    }
    detail(noticeDetail("not reported", eventLog_.empty()
                                            ? "the library's log, which says why, is off"
                                            : "the library's log says why"));
  }

  static const char *string(const ScriptEvent &event) {
    // Points into the event's own string, so it is valid only while `event` lives.
    return event.nullString ? nullptr : event.args[0].c_str();
  }

  void run(const ScriptEvent &event) {
    // An event with no arguments must not reach args[0].
    const char *flattened = event.args.empty() ? nullptr : string(event);
    switch (event.kind) {
      case ScriptEventKind::Comment:
      case ScriptEventKind::Blank:
      case ScriptEventKind::Count:
        return;
      case ScriptEventKind::Set:
        return setProperty(event.args[0], event.args[1]);
      case ScriptEventKind::Unset:
        return unsetProperty(event.args[0]);
      // gamedMode_ then holds until the next init, so a `set` of the property in between does not
      // change what notice says. An empty or non-numeric value reads as 0, which is off.
      case ScriptEventKind::Init:
        // Said even with the library's log off: what this init will load.
        detail({TimelineKind::Tool, Colour::Yellow, catalog_.line});
        // Read at init, as the library reads it.
        gamedMode_ = atoi(getProperty(kGamedModeProperty).c_str()) != 0;
        return device_.init();
      case ScriptEventKind::Deinit:
        return device_.deinit();
      case ScriptEventKind::Dump:
        return device_.dumpLists();
      case ScriptEventKind::Start:
        return start(event, flattened);
      case ScriptEventKind::Resume:
      case ScriptEventKind::Pause:
      case ScriptEventKind::Stop:
        return foreground(event, flattened);
      case ScriptEventKind::ProcessStart:
        return processStart(event, flattened);
      case ScriptEventKind::Scale:
        return scale(event, flattened);
      case ScriptEventKind::Network:
        return network(event, flattened);
      case ScriptEventKind::Daemon:
        return daemon(event);
    }
  }

  void start(const ScriptEvent &event, const char *flattened) {
    // A copy the library can write to, while event.flags keeps the word as given: with 4 passed in
    // and 6 left behind, flagsDetail gets 4 and 6.
    int flags = static_cast<int>(event.flags);
    device_.start(flattened, event.nullFlags ? nullptr : &flags);
    flushEffects();
    notice(event, flattened);
    if (!event.nullFlags) detail(flagsDetail(event.flags, flags));
    assumedVersion(flattened);
  }

  // The lists a start or resume asks compare the version code, which a device's log may not
  // have given.
  void assumedVersion(const char *flattened) {
    const LogOrigin *from = timeline_.origin();
    // Plain scripts have no origin and get no note; neither does a version the log or the options
    // supplied, nor gamed mode.
    if (!from || !from->versionAssumed || !flattened || gamedMode_) return;
    if (auto note = assumedVersionDetail(catalog_.held, flattened)) detail(*note);
  }

  void foreground(const ScriptEvent &event, const char *flattened) {
    if (event.kind == ScriptEventKind::Resume) device_.resume(flattened);
    if (event.kind == ScriptEventKind::Pause) device_.pause(flattened);
    if (event.kind == ScriptEventKind::Stop) device_.stop(flattened);
    // The flush has to precede notice, which would otherwise miss a message just sent.
    flushEffects();
    notice(event, flattened);
    if (event.kind == ScriptEventKind::Resume) assumedVersion(flattened);
  }

  void processStart(const ScriptEvent &event, const char *flattened) {
    int pid = static_cast<int>(event.pid);
    // The pid comes from one of three places: a child spawned with the asked number of threads,
    // the script's pid laid out as a process first, or the script's pid as it stands.
    if (event.spawn) {
      SpawnedChild child = device_.spawnProcess(static_cast<int>(event.threadCount));
      detail(spawnDetail(child, event.threadCount));
      // The spawn line is already printed, and without a child there is no pid to give the
      // library.
      if (child.pid < 0) return;
      pid = child.pid;
    } else if (event.task && device_.layOutProcess(pid)) {
      detail(laidOutDetail(pid));
    }
    ProcessStartSeen seen = device_.processStart(flattened, pid);
    flushEffects();
    for (const TimelineDetail &line : processStartDetails(seen)) detail(line);
  }

  void scale(const ScriptEvent &event, const char *flattened) {
    int type = static_cast<int>(event.scaleType);
    float value = device_.scale(flattened, type);
    flushEffects();
    // Written only while the catalog's lists are loaded, so its records say where -1 is from.
    detail(scaleDetail(event.scaleType, value, catalogGivesScale(catalog_.held, flattened, type)));
  }

  void network(const ScriptEvent &event, const char *flattened) {
    int handle = device_.network(static_cast<int>(event.networkFirst),
                                 static_cast<int>(event.networkSecond), flattened);
    // Sets requested_ if a perf_lock_acq came, so it has to run before networkDetail reads that
    // flag. A log line during the call may have flushed it earlier, which is why the flag is a
    // member.
    flushEffects();
    detail(networkDetail(event.networkFirst, event.networkSecond, handle, requested_));
  }

  void daemon(const ScriptEvent &event) {
    if (!event.up) {
      device_.daemonDown();
      daemonUp_ = false;
      return detail(daemonDownDetail());
    }
    std::string error;
    bool listening = device_.daemonUp(error);
    // A failed start leaves this false, so later starts and resumes in gamed mode can be reported
    // as lost.
    daemonUp_ = listening;
    detail(daemonUpDetail(listening, error));
  }

  DeviceSession &device_;
  const InitCatalog &catalog_;
  Timeline &timeline_;
  // Begins as if after a blank line, so a script that opens with a comment gets no gap above it.
  bool blank_ = true, comment_ = false;
  bool profileInUse_ = false, gamedMode_ = false, daemonUp_ = false, requested_ = false;
  size_t messages_ = 0;                // daemon messages during the current event
  std::vector<std::string> eventLog_;  // the library's log lines during the current event
};

// "catalog PATH: 5 lists, 23 entries" and the like.
std::string heldLine(const std::string &relative, const LibraryCatalog &held) {
  if (!held.accepted) return "catalog " + relative + ": " + held.refusal.message;
  size_t lists = 0, entries = 0;
  for (const std::vector<ListEntry> &list : held.lists) {
    // Adds 1 for a list that holds something: sizes 3, 0 and 2 give "2 lists, 5 entries".
    lists += !list.empty();
    entries += list.size();
  }
  return "catalog " + relative + ": " + counted(lists, "list", "lists") + ", " +
         counted(entries, "entry", "entries");
}

}  // namespace

InitCatalog initCatalog(Library &library, const DeviceSession &device) {
  const std::string relative = schema::kCatalogUnderRoot;
  struct stat info;
  // lstat does not follow a link, so a dangling one is not reported as a missing catalog but goes
  // on to readRegularFile.
  if (lstat(device.catalogPath().c_str(), &info) != 0) return {"no catalog at " + relative, {}};
  std::string content, error;
  if (!readRegularFile(device.catalogPath(), content, error)) {
    return {"catalog " + relative + ": " + error + "; the library cannot load it", {}};
  }
  InitCatalog catalog;
  // The library does the parsing, so both the line and the records reflect what it accepts. On the
  // two early returns `held` stays empty.
  catalog.held = loadThroughLibrary(library, content);
  catalog.line = heldLine(relative, catalog.held);
  return catalog;
}

void playEvents(DeviceSession &device, const EventSource &events, const InitCatalog &catalog,
                Timeline &timeline) {
  Player(device, catalog, timeline).play(events);
}

}  // namespace zangt::tool
