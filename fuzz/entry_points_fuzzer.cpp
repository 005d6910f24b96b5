// The bytes choose a sequence of entry-point calls, their arguments and the properties that
// init and the events read, against a fixed catalog, a fake /proc, a listening game daemon
// and the stub performance-lock libraries.
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "common/properties.h"
#include "fuzz/fuzz_support.h"
#include "gamed/gamed_client.h"
#include "sim/gamed_listener.h"
#include "sim/log_capture.h"
#include "zan_gt.h"

using namespace zangt;

namespace {

// Unlike the tests' catalog, ResolutionOverrideApps names an activity, so the fuzzed strings
// reach an activity comparison in every list that keeps one.
constexpr const char kCatalog[] =
    "<AppCatalog>"
    "<ResolutionOverrideApps><AppAttributes PackageName=\"com.game\" ActivityName=\".Main\"/>"
    "</ResolutionOverrideApps>"
    "<GameTriggerApps><AppAttributes PackageName=\"com.game\"/></GameTriggerApps>"
    "<GameColocateApps><AppAttributes PackageName=\"com.game\"/></GameColocateApps>"
    "<AnimTriggerApps><AppAttributes PackageName=\"com.game\" ActivityName=\".Main\" "
    "WindowAnimationScale=\"0.5\"/></AnimTriggerApps>"
    "<NetTriggerApps><AppAttributes PackageName=\"com.game\"/></NetTriggerApps>"
    "</AppCatalog>";

// setProperty picks from this table and reset clears it whole, so a key added here is also cleaned
// up between inputs.
constexpr const char *kKeys[] = {
    "persist.debug.gtlogs_enable", "debug.enable.gamed",    "ro.vendor.extension_library",
    "sys.games.gt.prof",           "sched.colocate.enable",
};
constexpr const char *kLibraries[] = {
    "libperflock-stub.so",   "libperflock-profile-only.so", "libperflock-none.so",
    "libperflock-absent.so", "dir/libperflock-stub.so",     "",
};
// The com.game texts can match the catalog above, com.other is in no list, and the rest lack a
// package or an activity.
constexpr const char *kTexts[] = {
    "com.game/.Main/1", "com.game/.Main", "com.game", "com.other/.Main/1", "/", "", "com.game/",
};
constexpr int kPid = 4242;

sim::GamedListener *gDaemon;

// A first byte below 0x80 picks a fixed text, so 0x09 gives 9 % 7 = 2, "com.game"; from 0x80 up, a
// length-prefixed text follows.
std::string text(fuzz::Bytes &bytes) {
  uint8_t pick = bytes.byte();
  if (pick < 0x80) return kTexts[pick % (sizeof kTexts / sizeof *kTexts)];
  return bytes.text();
}

// One byte chooses both key and kind of value: 0x07 gives key 7 % 5 = 2 with a listed library,
// 0x82 gives key 0 with free text.
void setProperty(fuzz::Bytes &bytes) {
  uint8_t pick = bytes.byte();
  const char *key = kKeys[pick % (sizeof kKeys / sizeof *kKeys)];
  std::string value;
  if (pick & 0x80) {
    value = bytes.text();
  } else if (key == kKeys[2]) {
    // key was copied out of kKeys, so comparing pointers is enough to recognise the library
    // property.
    value = kLibraries[bytes.byte() % (sizeof kLibraries / sizeof *kLibraries)];
  } else {
    // The byte is read as signed, so 0xFF becomes "-1" and negative settings are tried too.
    value = std::to_string(static_cast<int8_t>(bytes.byte()));
  }
  property_set(key, value.c_str());
}

// Properties and the daemon client outlive a single input, so they are put back here. Deinit runs
// first, while the properties still hold what the calls saw.
void reset() {
  activity_trigger_deinit();
  destroyGamedClient();
  for (const char *key : kKeys) property_set(key, "");
  gDaemon->drain();
  sim::clearLog();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::device().writeCatalog(kCatalog);
  fuzz::device().addProcess(kPid, {kPid, kPid + 1});
  gDaemon = new sim::GamedListener(fuzz::device().at("dev/socket/gamed"), 512);
  // Held open for the whole run, so a bare-name dlopen finds them by soname whatever the
  // loader's search path, and each bind is cheap.
  for (const char *name :
       {"libperflock-stub.so", "libperflock-profile-only.so", "libperflock-none.so"}) {
    // The handle is dropped, so this reference is never given back and a later dlclose elsewhere
    // cannot unload the stub.
    dlopen((std::string(ZAN_GT_STUB_DIR) + "/" + name).c_str(), RTLD_NOW);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Bytes bytes(data, size);
  for (int calls = 0; !bytes.empty() && calls < 64; ++calls) {
    uint8_t op = bytes.byte();
    switch (op % 12) {
      case 0:
        // The load inside init must not write on the system process's stdout or stderr.
        fuzz::mustWriteNothing([] { activity_trigger_init(); });
        break;
      case 1:
        activity_trigger_deinit();
        break;
      case 2: {
        std::string t = text(bytes);
        int flags = bytes.int32();
        int before = flags;
        activity_trigger_start(op & 0x80 ? nullptr : t.c_str(), op & 0x40 ? nullptr : &flags);
        if ((flags | 1) != (before | 1)) __builtin_trap();  // only bit 0 may change
        break;
      }
      case 3: {
        std::string t = text(bytes);
        activity_trigger_resume(op & 0x80 ? nullptr : t.c_str());
        break;
      }
      case 4: {
        std::string t = text(bytes);
        activity_trigger_pause(op & 0x80 ? nullptr : t.c_str());
        break;
      }
      case 5: {
        std::string t = text(bytes);
        activity_trigger_stop(op & 0x80 ? nullptr : t.c_str());
        break;
      }
      case 6: {
        std::string t = text(bytes);
        int pid = op & 0x40 ? bytes.int32() : kPid;
        activity_trigger_process_start(op & 0x80 ? nullptr : t.c_str(), pid);
        break;
      }
      case 7: {
        std::string t = text(bytes);
        float scale = 0;
        activity_trigger_animationScalesCheck(op & 0x80 ? nullptr : t.c_str(),
                                              static_cast<int8_t>(bytes.byte()),
                                              op & 0x40 ? nullptr : &scale);
        break;
      }
      case 8: {
        std::string t = text(bytes);
        int first = op & 0x40 ? bytes.int32() : 0;
        int second = op & 0x20 ? bytes.int32() : 0;
        activity_trigger_networkOptsCheck(first, second, op & 0x80 ? nullptr : t.c_str());
        break;
      }
      case 9:
        setProperty(bytes);
        break;
      case 10:
        op & 0x80 ? close_perf_lock() : open_perf_lock();
        break;
      case 11:
        printWhiteListedApps();
        printAnimScalesApps();
        getWhiteListName(static_cast<int8_t>(bytes.byte()));
        break;
    }
    gDaemon->drain();
  }
  reset();
  return 0;
}
