#include "probe/library_verdict.h"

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

// Has the library load `content` from the device root's catalog path.
Verdict load(Library &library, SessionAsk ask, const std::string &content,
             const std::function<void(Verdict &, DeviceSession &)> &whileLoaded = {}) {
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
  device.writeCatalog(content);
  Verdict verdict = loadCatalog(library, ask);
  if (whileLoaded) whileLoaded(verdict, device);
  return verdict;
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

void withLoadedCatalog(Library &library, const std::string &content, SessionAsk ask,
                       const std::function<void(Verdict &, DeviceSession &device)> &whileLoaded) {
  load(library, ask, content, whileLoaded);
}

Verdict askLibrary(Library &library, const std::string &content, SessionAsk ask) {
  return load(library, ask, content);
}

}  // namespace zangt::tool
