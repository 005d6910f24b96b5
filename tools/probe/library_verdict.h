// What the library itself decides about a catalog: it loads a copy under a temporary device
// root, and its result and log lines say whether it accepts the file (why not: refusal.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "probe/device_properties.h"
#include "probe/library_dump.h"
#include "probe/loaded_library.h"

namespace zangt::tool {

struct Verdict {
  int result = -1;  // parseWhiteListedAppsXml's
  // The load's log: every line when asked for, else only the last, which names a refusal's
  // cause (a load logs a line per entry, which only a reader of the whole log needs).
  std::vector<LogLine> loadLog;
  DumpLines dumpLog;  // the lists as loaded, when asked for
  bool accepted() const { return result == 0; }
};

// What one session with the library asks for.
struct SessionAsk {
  bool debugLog = true;       // the library's debug log on from init
  bool listDumps = false;     // the lists as loaded, in dumpLog
  bool wholeLoadLog = false;  // every line of the load in loadLog, not only the last
  // The recording stub bound as the performance-lock library, as on a device that has one:
  // the session's journal holds its calls, the stub's load at init among them.
  bool bindStub = false;
  // A device's properties, over bindStub: a performance-lock library it names by a bare file
  // name is the recording stub, whose calls the session's journal holds; a name with a folder
  // is passed as it is, and the library refuses it. The properties read at each call are
  // unset again at the end.
  const DeviceProperties *device = nullptr;
};

// The load itself, by a library already initialised under the device root that holds the
// catalog; init and deinit are the caller's. Reads `listDumps` and `wholeLoadLog`.
Verdict loadCatalog(Library &library, SessionAsk ask = {});

class DeviceSession;

// One session with the library: it loads `content` as the catalog of a temporary device root,
// as `ask` says, and `whileLoaded` is called while it holds the catalog.
void withLoadedCatalog(Library &library, const std::string &content, SessionAsk ask,
                       const std::function<void(Verdict &, DeviceSession &device)> &whileLoaded);

// With the debug log on, the library loads `content` as the catalog of a temporary device root.
Verdict askLibrary(Library &library, const std::string &content, SessionAsk ask);

}  // namespace zangt::tool
