#include "replay/replay_player.h"

#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>

#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "cli/files.h"
#include "cli/output.h"
#include "common/log_tag.h"
#include "probe/host_scales.h"
#include "probe/library_lists.h"
#include "probe/library_verdict.h"
#include "probe/scale_types.h"
#include "replay/replay_process.h"
#include "sim/gamed_listener.h"
#include "sim/perf_journal.h"

namespace zangt::tool {
namespace {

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

std::string hex(int64_t value) {
  char text[32];
  snprintf(text, sizeof text, "0x%" PRIx32, static_cast<uint32_t>(value));
  return text;
}

Json::Value numbers(const std::vector<int> &values) {
  Json::Value out(Json::arrayValue);
  for (int value : values) out.append(value);
  return out;
}

class Player {
 public:
  Player(Library &library, sim::DeviceRoot &root, const InitCatalog &catalog, Timeline &timeline)
      : library_(library),
        root_(root),
        journal_(root.at("perf-journal")),
        catalog_(catalog),
        timeline_(timeline) {}

  void play(const std::vector<ScriptEvent> &events) {
    gPlayer = this;
    gLogSink = [](const LogLine &line) { gPlayer->onLog(line); };
    bool blank = true, comment = false;
    for (const ScriptEvent &event : events) {
      if (event.kind == ScriptEventKind::Blank || event.kind == ScriptEventKind::Comment) {
        // A comment block reads as the heading of the events after it.
        bool isComment = event.kind == ScriptEventKind::Comment;
        if (!blank && (!isComment || !comment)) timeline_.gap();
        if (isComment) timeline_.comment(event.line, event.text);
        blank = !isComment;
        comment = isComment;
        continue;
      }
      blank = comment = false;
      timeline_.beginEvent(event.line, event.text, eventWord(event.kind));
      run(event);
      flushEffects();
      if (timeline_.added() == 0 && event.kind != ScriptEventKind::Set &&
          event.kind != ScriptEventKind::Unset) {
        detail(TimelineKind::Nothing, Colour::Dim, "(nothing: no log line, no effect)");
      }
      timeline_.endEvent();
    }
    timeline_.flush();
    gLogSink = nullptr;
    gPlayer = nullptr;
  }

 private:
  void detail(TimelineKind kind, Colour colour, const std::string &text,
              Json::Value fields = Json::Value(Json::objectValue)) {
    timeline_.add(kind, colour, text, std::move(fields));
  }

  void onLog(const LogLine &line) {
    // Effects that happened before this line was written come first.
    flushEffects();
    std::string message = logText(line);
    std::string text = std::string(priorityLetter(line.priority)) + " " + message;
    std::string tag = line.tag == kLogTag ? "" : line.tag;
    if (!tag.empty()) text = "[" + tag + "] " + text;
    Json::Value fields(Json::objectValue);
    fields["priority"] = priorityLetter(line.priority);
    fields["tag"] = line.tag;
    fields["message"] = message;
    detail(TimelineKind::Log, Colour::Dim, text, fields);
  }

  void flushEffects() {
    for (const sim::PerfCall &call : journal_.take()) {
      std::string note;
      if (call.function == "load") {
        note = "the performance-lock library was loaded";
      } else if (call.function == "unload") {
        note = "the performance-lock library was unloaded";
      } else if (call.function == "perf_lock_use_profile" && call.arguments.size() == 2) {
        int profile = call.arguments[1];
        note = profile == -1 ? "remove the profile" : "apply profile " + std::to_string(profile);
      } else if (std::optional<int> value = networkRequestValue(call)) {
        note = "network request value " + std::to_string(*value);
      }
      Json::Value fields(Json::objectValue);
      fields["function"] = call.function;
      fields["arguments"] = numbers(call.arguments);
      fields["list"] = numbers(call.list);
      fields["result"] = call.result;
      fields["note"] = note;
      detail(TimelineKind::Perf, Colour::Magenta,
             call.text() + (note.empty() ? "" : "  (" + note + ")"), fields);
    }
    if (daemon_) {
      for (const sim::GamedMessage &message : daemon_->drain()) {
        uint32_t opcode = message.opcode();
        Json::Value fields(Json::objectValue);
        fields["opcode"] = opcode;
        fields["state"] = stateName(opcode & 0xF);
        fields["name"] = message.name();
        fields["bytes"] = static_cast<Json::UInt64>(message.bytes.size());
        detail(TimelineKind::Gamed, Colour::Cyan,
               "opcode " + std::to_string(opcode) + " (" + stateName(opcode & 0xF) + ") name '" +
                   message.name() + "', " + std::to_string(message.bytes.size()) + " bytes",
               fields);
      }
    }
  }

  const char *string(const ScriptEvent &event) const {
    return event.nullString ? nullptr : event.args[0].c_str();
  }

  void run(const ScriptEvent &event) {
    switch (event.kind) {
      case ScriptEventKind::Comment:
      case ScriptEventKind::Blank:
        return;
      case ScriptEventKind::Set:
        setProperty(event.args[0], event.args[1]);
        return;
      case ScriptEventKind::Unset:
        unsetProperty(event.args[0]);
        return;
      case ScriptEventKind::Init:
        // Said even with the library's log off: what this init will load.
        detail(TimelineKind::Tool, Colour::Yellow, catalog_.line);
        library_.init();
        return;
      case ScriptEventKind::Deinit:
        library_.deinit();
        return;
      case ScriptEventKind::Dump:
        library_.printWhiteListedApps();
        library_.printAnimScalesApps();
        return;
      case ScriptEventKind::Start: {
        int flags = static_cast<int>(event.number);
        library_.start(string(event), event.nullFlags ? nullptr : &flags);
        flushEffects();
        if (event.nullFlags) return;
        Json::Value fields(Json::objectValue);
        fields["before"] = static_cast<uint32_t>(event.number);
        fields["after"] = static_cast<uint32_t>(flags);
        if (flags == static_cast<int>(event.number)) {
          detail(TimelineKind::Flags, Colour::Green, hex(flags) + " unchanged", fields);
        } else {
          detail(TimelineKind::Flags, Colour::Green,
                 hex(event.number) + " -> " + hex(flags) +
                     ((flags & ~event.number & 1) ? " (bit 0 set: resolution override)" : ""),
                 fields);
        }
        return;
      }
      case ScriptEventKind::Resume:
        library_.resume(string(event));
        return;
      case ScriptEventKind::Pause:
        library_.pause(string(event));
        return;
      case ScriptEventKind::Stop:
        library_.stop(string(event));
        return;
      case ScriptEventKind::ProcessStart:
        playProcessStart(
            library_, root_, string(event), event,
            [this](TimelineKind kind, Colour colour, const std::string &text, Json::Value fields) {
              detail(kind, colour, text, std::move(fields));
            },
            [this]() { flushEffects(); });
        return;
      case ScriptEventKind::Scale: {
        float scale = untouchedScale();
        library_.animationScalesCheck(string(event), static_cast<int>(event.number), &scale);
        flushEffects();
        Json::Value fields(Json::objectValue);
        fields["type"] = static_cast<Json::Int64>(event.number);
        fields["written"] = !isUntouched(scale);
        // As text: nan, inf and -0 are values JSON numbers cannot hold.
        if (!isUntouched(scale)) fields["value"] = formatFloat(scale);
        if (isUntouched(scale)) {
          detail(TimelineKind::Scale, Colour::Green, "not written: the host keeps its own value",
                 fields);
        } else if (scale == schema::kScaleNotGiven) {
          // Written only while the catalog's lists are loaded, so its records say where -1 is from.
          bool fromCatalog =
              catalogGivesScale(catalog_.held, string(event), static_cast<int>(event.number));
          fields["catalog"] = fromCatalog;
          detail(TimelineKind::Scale, Colour::Green,
                 fromCatalog ? "written -1: the catalog gives -1, which the host cannot tell from "
                               "no value"
                             : "written -1: listed, but no catalog value for this scale",
                 fields);
        } else {
          detail(TimelineKind::Scale, Colour::Green, "written " + formatFloat(scale), fields);
        }
        return;
      }
      case ScriptEventKind::Network: {
        int handle = library_.networkOptsCheck(static_cast<int>(event.number),
                                               static_cast<int>(event.second), string(event));
        flushEffects();
        Json::Value fields(Json::objectValue);
        fields["first"] = static_cast<Json::Int64>(event.number);
        fields["second"] = static_cast<Json::Int64>(event.second);
        fields["handle"] = handle;
        detail(TimelineKind::Net, Colour::Green, "returned lock handle " + std::to_string(handle),
               fields);
        return;
      }
      case ScriptEventKind::Daemon: {
        const std::string socket = sim::DeviceRoot::gamedSocketRelative();
        if (event.up) {
          daemon_ = std::make_unique<sim::GamedListener>(root_.gamedSocketPath());
          detail(TimelineKind::Tool, Colour::Yellow,
                 daemon_->listening()
                     ? "game daemon listening at " + socket
                     : "could not listen at " + socket + ": " + std::string(strerror(errno)));
        } else {
          daemon_.reset();
          detail(TimelineKind::Tool, Colour::Yellow,
                 "game daemon gone: nothing listens at " + socket);
        }
        return;
      }
    }
  }

  static Player *gPlayer;
  Library &library_;
  sim::DeviceRoot &root_;
  sim::PerfJournal journal_;
  std::unique_ptr<sim::GamedListener> daemon_;
  const InitCatalog &catalog_;
  Timeline &timeline_;
};

Player *Player::gPlayer = nullptr;

}  // namespace

InitCatalog initCatalog(Library &library, const sim::DeviceRoot &root) {
  const std::string relative = schema::kCatalogPath + 1;
  struct stat info;
  if (lstat(root.catalogPath().c_str(), &info) != 0) return {"no catalog at " + relative, {}};
  std::string content, error;
  if (!readRegularFile(root.catalogPath(), content, error)) {
    return {"catalog " + relative + ": " + error + "; the library cannot load it", {}};
  }
  InitCatalog catalog;
  catalog.held = readLibraryCatalog(askLibrary(library, content, /*dump=*/true), content);
  if (!catalog.held.accepted) {
    catalog.line =
        "catalog " + relative + ": rejected by the library (" + catalog.held.refusal + ")";
    return catalog;
  }
  size_t lists = 0, entries = 0;
  for (const std::vector<ListEntry> &list : catalog.held.lists) {
    lists += !list.empty();
    entries += list.size();
  }
  catalog.line = "catalog " + relative + ": " + counted(lists, "list", "lists") + ", " +
                 counted(entries, "entry", "entries");
  return catalog;
}

void playScript(Library &library, sim::DeviceRoot &root, const std::vector<ScriptEvent> &events,
                const InitCatalog &catalog, Timeline &timeline) {
  Player(library, root, catalog, timeline).play(events);
}

}  // namespace zangt::tool
