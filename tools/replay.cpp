// zan-gt replay: plays the host. Runs a script of host events against libzan-gt under a device
// root and prints a timeline of each event, the library's log lines and their effects.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands.h"
#include "host.h"
#include "output.h"
#include "replay_player.h"
#include "replay_script.h"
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
    "               Default: an empty temporary device root.\n"
    "\n"
    "Script lines (see docs/replay.md):\n"
    "  set KEY VALUE | unset KEY                    system properties\n"
    "  init | deinit | dump                         library start-up, tear-down, list dump\n"
    "  start STRING [FLAGS] | resume STRING | pause STRING | stop STRING\n"
    "  process-start STRING pid PID | process-start STRING threads N\n"
    "  scale STRING window|transition|animator|TYPE\n"
    "  network STRING [FIRST SECOND]\n"
    "  daemon up | daemon down\n"
    "  # comment\n"
    "STRING (null) passes a null pointer. Debug logging is on unless the script turns it off.\n"
    "\n"
    "exit status: 0 played, 2 script error or usage\n";

}  // namespace

int replay(int argc, char **argv) {
  std::string rootDir, script;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "--root" && i + 1 < argc) {
      rootDir = argv[++i];
    } else if (arg.rfind("--root=", 0) == 0) {
      rootDir = arg.substr(strlen("--root="));
    } else if (arg.size() > 1 && arg[0] == '-') {
      fprintf(stderr, "zan-gt replay: unknown option '%s'\n%s", arg.c_str(), kHelp);
      return kExitFailure;
    } else if (script.empty()) {
      script = arg;
    } else {
      fprintf(stderr, "zan-gt replay: one script at a time ('%s' is extra)\n", arg.c_str());
      return kExitFailure;
    }
  }
  if (script.empty()) {
    fprintf(stderr, "zan-gt replay: no script given\n%s", kHelp);
    return kExitFailure;
  }
  std::ifstream in(script);
  std::stringstream text;
  if (!in) {
    fprintf(stderr, "%s: error: cannot read: %s\n", script.c_str(), strerror(errno));
    return kExitFailure;
  }
  text << in.rdbuf();
  Script parsed = parseScript(text.str());
  for (const ScriptError &error : parsed.errors) {
    fprintf(stderr, "%s:%d: error: %s\n", script.c_str(), error.line, error.message.c_str());
  }
  if (!parsed.errors.empty()) return kExitFailure;
  if (!rootDir.empty() && !std::filesystem::is_directory(rootDir)) {
    fprintf(stderr, "zan-gt replay: --root %s is not a folder\n", rootDir.c_str());
    return kExitFailure;
  }

  Library library;
  if (!openLibrary(library)) return kExitFailure;
  try {
    zangt::sim::DeviceRoot root;
    if (!rootDir.empty()) {
      namespace fs = std::filesystem;
      if (fs::exists(fs::path(rootDir) / "proc") || fs::is_symlink(fs::path(rootDir) / "proc")) {
        fs::remove_all(root.at("proc"));
      }
      fs::copy(rootDir, root.path(),
               fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                   fs::copy_options::overwrite_existing);
      fs::create_directories(root.at("dev/socket"));
    }
    setProperty("persist.debug.gtlogs_enable", "1");
    setProperty("ro.vendor.extension_library", kStubName);
    printf("%s\n",
           paint(Colour::Bold, "replay of " + script + " on " +
                                   (rootDir.empty() ? "an empty device root"
                                                    : "a copy of the device root " + rootDir))
               .c_str());
    printf("%s\n\n", paint(Colour::Yellow,
                           "tool: persist.debug.gtlogs_enable=1, ro.vendor.extension_library=" +
                               std::string(kStubName) + " (recording stub), no game daemon")
                         .c_str());
    playScript(library, root, parsed.events);
    fflush(stdout);
  } catch (const std::exception &e) {
    fprintf(stderr, "zan-gt replay: %s\n", e.what());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace zangt::tool
