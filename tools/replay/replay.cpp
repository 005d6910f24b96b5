// zan-gt replay: plays the host. Runs a script of host events against libzan-gt under a device
// root and prints a timeline of each event, the library's log lines and their effects.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/options.h"
#include "cli/output.h"
#include "probe/device_copy.h"
#include "probe/loaded_library.h"
#include "replay/replay_player.h"
#include "replay/replay_script.h"
#include "sim/device_root.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt replay [--root DIR] SCRIPT\n"
    "\n"
    "Plays the host: loads libzan-gt with dlopen, runs SCRIPT's host events against a device\n"
    "root and prints a timeline: each event, the library's log lines, and its effects (the\n"
    "flags word, every call into the performance-lock library, every message that reached the\n"
    "game daemon, every sched_group_id write, the scale written or left, the network request).\n"
    "\n"
    "  --root DIR   start from a copy of DIR, a folder shaped like a device\n"
    "               (system/etc/whitelistedapps.xml, proc/...); DIR itself is never written.\n"
    "               Folders and regular files are copied; links that leave the copy, FIFOs,\n"
    "               sockets and devices are refused (a top-level proc may link to /proc).\n"
    "               Default: an empty temporary device root.\n"
    "\n"
    "Script lines (see docs/replay.md):\n"
    "  set KEY VALUE | unset KEY                    system properties\n"
    "  init | deinit | dump                         library start-up, tear-down, list dump\n"
    "  start STRING [FLAGS] | resume STRING | pause STRING | stop STRING\n"
    "  process-start STRING pid PID | process-start STRING threads N\n"
    "  scale STRING window|transition|animator|TYPE\n"
    "  network STRING [FIRST SECOND]\n"
    "  daemon up | daemon down                      one game daemon at a time\n"
    "  # comment\n"
    "STRING (null) passes a null pointer. Debug logging is on unless the script turns it off.\n"
    "\n"
    "At each init a tool line says how the library sees the catalog. Options may follow the\n"
    "script; `--` ends the options.\n"
    "\n"
    "exit status: 0 played (an empty script plays nothing), 2 script error, a script or\n"
    "--root that cannot be read or copied, or usage\n";

}  // namespace

int replay(int argc, char **argv) {
  std::string rootDir;
  std::vector<std::string> operands;
  enum { kRoot = 256 };
  const option options[] = {{"help", no_argument, nullptr, 'h'},
                            {"root", required_argument, nullptr, kRoot},
                            {nullptr, 0, nullptr, 0}};
  std::optional<int> done = parseOptions(
      argc, argv, "zan-gt replay", kHelp, "h", options,
      [&](int value, const char *argument) {
        if (value == kRoot) rootDir = argument;
        return true;
      },
      operands);
  if (done) return *done;
  if (operands.size() != 1) {
    if (operands.empty()) {
      fprintf(stderr, "zan-gt replay: no script given\n%s", kHelp);
    } else {
      fprintf(stderr, "zan-gt replay: one script at a time ('%s' is extra)\n", operands[1].c_str());
    }
    return kExitUsage;
  }
  const std::string &script = operands[0];
  std::string text, error;
  if (!readRegularFile(script, text, error)) {
    fprintf(stderr, "%s: error: cannot read: %s\n", script.c_str(), error.c_str());
    return kExitFailure;
  }
  Script parsedScript = parseScript(text);
  for (const ScriptError &line : parsedScript.errors) {
    fprintf(stderr, "%s:%d: error: %s\n", script.c_str(), line.line, line.message.c_str());
  }
  if (!parsedScript.errors.empty()) return kExitFailure;
  if (!rootDir.empty()) {
    struct stat info;
    bool found = stat(rootDir.c_str(), &info) == 0;
    if (!found || !S_ISDIR(info.st_mode)) {
      fprintf(stderr, "zan-gt replay: --root %s: %s\n", rootDir.c_str(),
              found             ? "not a folder"
              : errno == ENOENT ? "no such folder"
                                : strerror(errno));
      return kExitFailure;
    }
  }

  Library library;
  if (!openLibrary(library)) return kExitFailure;
  try {
    zangt::sim::DeviceRoot root;
    removeOnSignal(root);
    if (!rootDir.empty()) {
      std::vector<std::string> refused = copyDeviceRoot(rootDir, root);
      for (const std::string &reason : refused) {
        fprintf(stderr, "zan-gt replay: refused %s\n", reason.c_str());
      }
      if (!refused.empty()) {
        fprintf(stderr, "zan-gt replay: --root %s cannot be copied whole; nothing was played\n",
                rootDir.c_str());
        return kExitFailure;
      }
    }
    std::string catalog = catalogLine(library, root);
    setProperty(kDebugLogProperty, "1");
    setProperty(kPerfLockLibraryProperty, kStubName);
    printf("%s\n",
           paint(Colour::Bold, "replay of " + script + " on " +
                                   (rootDir.empty() ? "an empty device root"
                                                    : "a copy of the device root " + rootDir))
               .c_str());
    printf("%s\n\n", paint(Colour::Yellow, "tool: " + std::string(kDebugLogProperty) + "=1, " +
                                               kPerfLockLibraryProperty + "=" + kStubName +
                                               " (recording stub), no game daemon")
                         .c_str());
    bool anyEvent =
        std::any_of(parsedScript.events.begin(), parsedScript.events.end(), [](const Event &event) {
          return event.kind != Kind::Comment && event.kind != Kind::Blank;
        });
    if (!anyEvent) {
      printf("%s\n",
             paint(Colour::Yellow, "tool: the script holds no event: nothing was played").c_str());
      return kExitOk;
    }
    playScript(library, root, parsedScript.events, catalog);
    fflush(stdout);
  } catch (const std::exception &e) {
    fprintf(stderr, "zan-gt replay: %s\n", e.what());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace zangt::tool
