#include "replay/replay_player.h"

#include <sys/stat.h>

#include "catalog/catalog_schema.h"
#include "cli/files.h"
#include "cli/output.h"
#include "probe/host_properties.h"
#include "probe/host_scales.h"
#include "replay/timeline_lines.h"

namespace zangt::tool {
namespace {

bool isLayout(const ScriptEvent &event) {
  return event.kind == ScriptEventKind::Blank || event.kind == ScriptEventKind::Comment;
}

// Drives the library through the session, one script event at a time; what each effect reads
// as is timeline_lines' to say.
class Player {
 public:
  Player(DeviceSession &device, const InitCatalog &catalog, Timeline &timeline)
      : device_(device), catalog_(catalog), timeline_(timeline) {}

  void play(const std::vector<ScriptEvent> &events) {
    device_.recordPerfCalls();
    device_.listenToLog([this](const LogLine &line) {
      // Effects that happened before this line was written come first.
      flushEffects();
      detail(logDetail(line));
    });
    for (const ScriptEvent &event : events) {
      if (isLayout(event)) {
        layout(event);
        continue;
      }
      blank_ = comment_ = false;
      timeline_.beginEvent(event.line, event.text, eventWord(event.kind));
      run(event);
      flushEffects();
      if (timeline_.added() == 0 && event.kind != ScriptEventKind::Set &&
          event.kind != ScriptEventKind::Unset) {
        detail({TimelineKind::Nothing, Colour::Dim, "(nothing: no log line, no effect)"});
      }
      timeline_.endEvent();
    }
    timeline_.flush();
    device_.stopLogListening();
  }

 private:
  // A comment block reads as the heading of the events after it.
  void layout(const ScriptEvent &event) {
    bool isComment = event.kind == ScriptEventKind::Comment;
    if (!blank_ && (!isComment || !comment_)) timeline_.gap();
    if (isComment) timeline_.comment(event.line, event.text);
    blank_ = !isComment;
    comment_ = isComment;
  }

  void detail(const TimelineDetail &line) {
    timeline_.add(line.kind, line.colour, line.text, line.fields);
  }

  void flushEffects() {
    for (const PerfCall &call : device_.takePerfCalls()) detail(perfDetail(call));
    for (const GamedMessage &message : device_.takeDaemonMessages()) detail(daemonDetail(message));
  }

  static const char *string(const ScriptEvent &event) {
    return event.nullString ? nullptr : event.args[0].c_str();
  }

  void run(const ScriptEvent &event) {
    const char *flattened = event.args.empty() ? nullptr : string(event);
    switch (event.kind) {
      case ScriptEventKind::Comment:
      case ScriptEventKind::Blank:
        return;
      case ScriptEventKind::Set:
        return setProperty(event.args[0], event.args[1]);
      case ScriptEventKind::Unset:
        return unsetProperty(event.args[0]);
      case ScriptEventKind::Init:
        // Said even with the library's log off: what this init will load.
        detail({TimelineKind::Tool, Colour::Yellow, catalog_.line});
        return device_.init();
      case ScriptEventKind::Deinit:
        return device_.deinit();
      case ScriptEventKind::Dump:
        return device_.dumpLists();
      case ScriptEventKind::Start:
        return start(event, flattened);
      case ScriptEventKind::Resume:
        return device_.resume(flattened);
      case ScriptEventKind::Pause:
        return device_.pause(flattened);
      case ScriptEventKind::Stop:
        return device_.stop(flattened);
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
    int flags = static_cast<int>(event.flags);
    device_.start(flattened, event.nullFlags ? nullptr : &flags);
    flushEffects();
    if (!event.nullFlags) detail(flagsDetail(event.flags, flags));
  }

  void processStart(const ScriptEvent &event, const char *flattened) {
    int pid = static_cast<int>(event.pid);
    if (event.spawn) {
      SpawnedChild child = device_.spawnProcess(static_cast<int>(event.threadCount));
      detail(spawnDetail(child, event.threadCount));
      if (child.pid < 0) return;
      pid = child.pid;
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
    flushEffects();
    detail(networkDetail(event.networkFirst, event.networkSecond, handle));
  }

  void daemon(const ScriptEvent &event) {
    if (!event.up) {
      device_.daemonDown();
      return detail(daemonDownDetail());
    }
    std::string error;
    bool listening = device_.daemonUp(error);
    detail(daemonUpDetail(listening, error));
  }

  DeviceSession &device_;
  const InitCatalog &catalog_;
  Timeline &timeline_;
  bool blank_ = true, comment_ = false;
};

// "catalog PATH: 5 lists, 23 entries" and the like.
std::string heldLine(const std::string &relative, const LibraryCatalog &held) {
  if (!held.accepted) return "catalog " + relative + ": " + held.refusal.message;
  size_t lists = 0, entries = 0;
  for (const std::vector<ListEntry> &list : held.lists) {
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
  if (lstat(device.catalogPath().c_str(), &info) != 0) return {"no catalog at " + relative, {}};
  std::string content, error;
  if (!readRegularFile(device.catalogPath(), content, error)) {
    return {"catalog " + relative + ": " + error + "; the library cannot load it", {}};
  }
  InitCatalog catalog;
  catalog.held = loadThroughLibrary(library, content);
  catalog.line = heldLine(relative, catalog.held);
  return catalog;
}

void playScript(DeviceSession &device, const std::vector<ScriptEvent> &events,
                const InitCatalog &catalog, Timeline &timeline) {
  Player(device, catalog, timeline).play(events);
}

}  // namespace zangt::tool
