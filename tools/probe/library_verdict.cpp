#include "probe/library_verdict.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "catalog/catalog_schema.h"
#include "probe/device_properties.h"
#include "probe/device_session.h"

namespace zangt::tool {
namespace {

// The value a session sets for a device's property.
std::string sessionValue(const std::string &name, const std::string &value) {
  bool bareName = !value.empty() && value.find('/') == std::string::npos;
  return name == kPerfLockLibraryProperty && bareName ? kStubName : value;
}

// Deinit on every way out once init has run, a thrown exception included; a device's
// properties read at each call go back to unset, so that no later session finds them.
struct Deinit {
  DeviceSession &device;
  bool deviceProperties;
  ~Deinit() {
    device.deinit();
    takeLog();
    if (!deviceProperties) return;
    unsetProperty(kGameProfileProperty);
    unsetProperty(kColocateProperty);
  }
};

// Has the library load whatever `place` puts at the device root's catalog path.
Verdict load(Library &library, SessionAsk ask,
             const std::function<void(const DeviceSession &)> &place,
             const std::function<void(const Verdict &, DeviceSession &)> &whileLoaded = {}) {
  DeviceSession device(library);
  // Init sets the debug-log switch and the performance-lock library; no catalog yet.
  setProperty(kDebugLogProperty, ask.debugLog ? "1" : "0");
  if (ask.device) {
    device.recordPerfCalls();
    for (const char *name : kDecidingProperties) {
      auto given = ask.device->find(name);
      bool set = given != ask.device->end() && given->second;
      set ? setProperty(name, sessionValue(name, *given->second)) : unsetProperty(name);
    }
  } else if (ask.bindStub) {
    device.recordPerfCalls();
    setProperty(kPerfLockLibraryProperty, kStubName);
  } else {
    unsetProperty(kPerfLockLibraryProperty);
  }
  if (!ask.device) unsetProperty(kGamedModeProperty);
  device.init();
  Deinit deinit{device, ask.device != nullptr};
  takeLog();
  place(device);
  Verdict verdict = loadCatalog(library, ask);
  if (whileLoaded) whileLoaded(verdict, device);
  return verdict;
}

std::function<void(const DeviceSession &)> writing(const std::string &content) {
  return [&content](const DeviceSession &device) { device.writeCatalog(content); };
}

}  // namespace

Verdict loadCatalog(Library &library, SessionAsk ask) {
  Verdict verdict;
  std::optional<LogLine> last;
  {
    std::optional<LogListening> keepLast;
    if (!ask.wholeLoadLog) keepLast.emplace([&last](const LogLine &line) { last = line; });
    verdict.result = library.parseWhiteListedAppsXml();
  }
  verdict.loadLog = takeLog();
  if (last) verdict.loadLog.push_back(std::move(*last));
  if (ask.listDumps) {
    LogListening dumping([&verdict](const LogLine &line) { verdict.dumpLog.add(line.text); });
    library.printWhiteListedApps();
    library.printAnimScalesApps();
  }
  return verdict;
}

void withLoadedCatalog(
    Library &library, const std::string &content, SessionAsk ask,
    const std::function<void(const Verdict &, DeviceSession &device)> &whileLoaded) {
  load(library, ask, writing(content), whileLoaded);
}

Verdict askLibrary(Library &library, const std::string &content, SessionAsk ask) {
  return load(library, ask, writing(content));
}

Verdict askLibraryAboutFile(Library &library, const std::string &path, SessionAsk ask) {
  char absolute[PATH_MAX];
  if (!realpath(path.c_str(), absolute)) return {};
  return load(library, ask, [&](const DeviceSession &device) {
    if (symlink(absolute, device.catalogPath().c_str()) != 0) device.removeCatalog();
  });
}

}  // namespace zangt::tool
