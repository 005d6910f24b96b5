#include "probe/library_verdict.h"

#include <functional>
#include <optional>

#include "catalog/catalog_schema.h"
#include "probe/device_properties.h"
#include "probe/device_session.h"

namespace zangt::tool {
namespace {

// Deinit on every way out once init has run, a thrown exception included.
struct Deinit {
  DeviceSession &device;
  ~Deinit() {
    device.deinit();
    takeLog();
  }
};

// Has the library load `content` from the device root's catalog path.
Verdict load(Library &library, SessionAsk ask, const std::string &content,
             const std::function<void(Verdict &, DeviceSession &)> &whileLoaded = {}) {
  DeviceSession device(library);
  // Init sets the debug-log switch and the performance-lock library; no catalog yet.
  setProperty(kDebugLogProperty, ask.debugLog ? "1" : "0");
  if (ask.bindStub) {
    device.recordPerfCalls();
    setProperty(kPerfLockLibraryProperty, kStubName);
  } else {
    unsetProperty(kPerfLockLibraryProperty);
  }
  unsetProperty(kGamedModeProperty);
  device.init();
  Deinit deinit{device};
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
