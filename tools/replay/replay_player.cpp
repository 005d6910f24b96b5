#include "replay/replay_player.h"

#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>

#include "catalog/catalog_schema.h"
#include "cli/files.h"
#include "cli/output.h"
#include "common/log_tag.h"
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

class Player {
 public:
  Player(Library &library, sim::DeviceRoot &root, const std::string &catalogLine)
      : library_(library),
        root_(root),
        journal_(root.at("perf-journal")),
        catalogLine_(catalogLine) {}

  void play(const std::vector<Event> &events) {
    gPlayer = this;
    gLogSink = [](const LogLine &line) { gPlayer->onLog(line); };
    bool blank = true, comment = false;
    for (const Event &event : events) {
      if (event.kind == Kind::Blank || event.kind == Kind::Comment) {
        // A comment block reads as the heading of the events after it.
        bool isComment = event.kind == Kind::Comment;
        if (!blank && (!isComment || !comment)) printf("\n");
        if (isComment) printf("      %s\n", paint(Colour::Dim, event.text).c_str());
        blank = !isComment;
        comment = isComment;
        continue;
      }
      blank = comment = false;
      printf("%s\n", paint(Colour::Bold, lineNumber(event.line) + event.text).c_str());
      printed_ = 0;
      run(event);
      flushEffects();
      if (printed_ == 0 && event.kind != Kind::Set && event.kind != Kind::Unset) {
        detail(Colour::Dim, "", "(nothing: no log line, no effect)");
      }
    }
    gLogSink = nullptr;
    gPlayer = nullptr;
  }

 private:
  static std::string lineNumber(int line) {
    char text[16];
    snprintf(text, sizeof text, "%4d  ", line);
    return text;
  }

  void detail(Colour colour, const std::string &tag, const std::string &text) {
    char column[16];
    snprintf(column, sizeof column, "%-6s ", tag.c_str());
    printf("      %s%s\n", paint(colour, column).c_str(),
           paint(colour == Colour::Dim ? Colour::None : colour, text).c_str());
    ++printed_;
  }

  void onLog(const LogLine &line) {
    // Effects that happened before this line was written come first.
    flushEffects();
    std::string text = std::string(priorityLetter(line.priority)) + " " + logText(line);
    if (line.tag != kLogTag) text = "[" + line.tag + "] " + text;
    detail(Colour::Dim, "log", text);
  }

  void flushEffects() {
    for (const sim::PerfCall &call : journal_.take()) {
      std::string note;
      if (call.function == "load") {
        note = "  (the performance-lock library was loaded)";
      } else if (call.function == "unload") {
        note = "  (the performance-lock library was unloaded)";
      } else if (call.function == "perf_lock_use_profile" && call.arguments.size() == 2) {
        int profile = call.arguments[1];
        note = profile == -1 ? "  (remove the profile)"
                             : "  (apply profile " + std::to_string(profile) + ")";
      } else if (std::optional<int> value = networkRequestValue(call)) {
        note = "  (network request value " + std::to_string(*value) + ")";
      }
      detail(Colour::Magenta, "perf", call.text() + note);
    }
    if (daemon_) {
      for (const sim::GamedMessage &message : daemon_->drain()) {
        uint32_t opcode = message.opcode();
        detail(Colour::Cyan, "gamed",
               "opcode " + std::to_string(opcode) + " (" + stateName(opcode & 0xF) + ") name '" +
                   message.name() + "', " + std::to_string(message.bytes.size()) + " bytes");
      }
    }
  }

  const char *string(const Event &event) const {
    return event.nullString ? nullptr : event.args[0].c_str();
  }

  void run(const Event &event) {
    switch (event.kind) {
      case Kind::Comment:
      case Kind::Blank:
        return;
      case Kind::Set:
        setProperty(event.args[0], event.args[1]);
        return;
      case Kind::Unset:
        unsetProperty(event.args[0]);
        return;
      case Kind::Init:
        // Said even with the library's log off: what this init will load.
        detail(Colour::Yellow, "tool", catalogLine_);
        library_.init();
        return;
      case Kind::Deinit:
        library_.deinit();
        return;
      case Kind::Dump:
        library_.printWhiteListedApps();
        library_.printAnimScalesApps();
        return;
      case Kind::Start: {
        int flags = static_cast<int>(event.number);
        library_.start(string(event), event.nullFlags ? nullptr : &flags);
        flushEffects();
        if (event.nullFlags) return;
        if (flags == static_cast<int>(event.number)) {
          detail(Colour::Green, "flags", hex(flags) + " unchanged");
        } else {
          detail(Colour::Green, "flags",
                 hex(event.number) + " -> " + hex(flags) +
                     ((flags & ~event.number & 1) ? " (bit 0 set: resolution override)" : ""));
        }
        return;
      }
      case Kind::Resume:
        library_.resume(string(event));
        return;
      case Kind::Pause:
        library_.pause(string(event));
        return;
      case Kind::Stop:
        library_.stop(string(event));
        return;
      case Kind::ProcessStart:
        playProcessStart(
            library_, root_, string(event), event,
            [this](Colour colour, const std::string &tag, const std::string &text) {
              detail(colour, tag, text);
            },
            [this]() { flushEffects(); });
        return;
      case Kind::Scale: {
        float scale = untouchedScale();
        library_.animationScalesCheck(string(event), static_cast<int>(event.number), &scale);
        flushEffects();
        if (isUntouched(scale)) {
          detail(Colour::Green, "scale", "not written: the host keeps its own value");
        } else if (scale == -1.0f) {
          detail(Colour::Green, "scale", "written -1: listed, but no catalog value for this scale");
        } else {
          detail(Colour::Green, "scale", "written " + formatFloat(scale));
        }
        return;
      }
      case Kind::Network: {
        int handle = library_.networkOptsCheck(static_cast<int>(event.number),
                                               static_cast<int>(event.second), string(event));
        flushEffects();
        detail(Colour::Green, "net", "returned lock handle " + std::to_string(handle));
        return;
      }
      case Kind::Daemon: {
        const std::string socket = sim::DeviceRoot::gamedSocketRelative();
        if (event.up) {
          daemon_ = std::make_unique<sim::GamedListener>(root_.gamedSocketPath());
          detail(Colour::Yellow, "tool",
                 daemon_->listening()
                     ? "game daemon listening at " + socket
                     : "could not listen at " + socket + ": " + std::string(strerror(errno)));
        } else {
          daemon_.reset();
          detail(Colour::Yellow, "tool", "game daemon gone: nothing listens at " + socket);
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
  std::string catalogLine_;
  size_t printed_ = 0;
};

Player *Player::gPlayer = nullptr;

}  // namespace

std::string catalogLine(Library &library, const sim::DeviceRoot &root) {
  const std::string relative = schema::kCatalogPath + 1;
  struct stat info;
  if (lstat(root.catalogPath().c_str(), &info) != 0) return "no catalog at " + relative;
  std::string content, error;
  if (!readRegularFile(root.catalogPath(), content, error)) {
    return "catalog " + relative + ": " + error + "; the library cannot load it";
  }
  LibraryCatalog catalog = readLibraryCatalog(library, askLibrary(library, content, /*dump=*/true));
  if (!catalog.accepted) {
    return "catalog " + relative + ": rejected by the library (" + catalog.refusal + ")";
  }
  size_t lists = 0, entries = 0;
  for (const std::vector<ListEntry> &list : catalog.lists) {
    lists += !list.empty();
    entries += list.size();
  }
  return "catalog " + relative + ": " + counted(lists, "list", "lists") + ", " +
         counted(entries, "entry", "entries");
}

void playScript(Library &library, sim::DeviceRoot &root, const std::vector<Event> &events,
                const std::string &catalogLine) {
  Player(library, root, catalogLine).play(events);
}

}  // namespace zangt::tool
