// What the library itself decides about a catalog: it loads a copy under a temporary device
// root, and its result and log lines say whether it accepts the file and why not.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

#include "probe/library_dump.h"
#include "probe/loaded_library.h"
#include "xml/place.h"

namespace zangt::tool {

struct Verdict {
  int result = -1;  // parseWhiteListedAppsXml's
  // The load's log: every line when asked for, else only the last, which names a refusal's
  // cause (a load logs a line per entry, which only a reader of the whole log needs).
  std::vector<LogLine> loadLog;
  DumpLines dumpLog;  // the lists as loaded, when asked for
  bool accepted() const { return result == 0; }
};

// What a load gives besides its result.
struct LoadAsk {
  bool listDumps = false;     // the lists as loaded, in dumpLog
  bool wholeLoadLog = false;  // every line of the load in loadLog, not only the last
};

// The load itself, by a library already initialised under the device root that holds the
// catalog; init and deinit are the caller's.
Verdict loadCatalog(Library &library, LoadAsk ask = {});

class DeviceSession;

struct LoadedCatalogAsk {
  bool debugLog = true;
};

// One session with the library: it loads `content` as the catalog of a temporary device root,
// with its debug log as `ask` says, and `whileLoaded` is called while it holds the catalog.
void withLoadedCatalog(Library &library, const std::string &content, LoadedCatalogAsk ask,
                       const std::function<void(const Verdict &)> &whileLoaded);
// The same with the debug log on, the lists' dumps in the verdict, and the recording stub bound
// as the performance-lock library, as on a device that has one: the session's journal holds its
// calls, the stub's load at init among them.
void withBoundStub(Library &library, const std::string &content,
                   const std::function<void(const Verdict &, DeviceSession &device)> &whileLoaded);

// With the debug log on, the library loads `content` as the catalog of a temporary device root.
Verdict askLibrary(Library &library, const std::string &content, LoadAsk ask);
// The same for the file at `path`, which the library reads in place (no copy): a file it
// refuses at its first bytes is answered at once, whatever its size.
Verdict askLibraryAboutFile(Library &library, const std::string &path, LoadAsk ask);

// Why the library refused a file, at the place of the cause when the text shows one: the one
// explanation every command prints.
struct Refusal {
  Place place;
  std::string message;  // "rejected by the library: " and the cause, the library's line quoted
};

// Why the library refused the file, from the refusal line it logged; `doc` is the tool's own
// reading of `content` and gives the line; when null, the cause that needs it reads `content`.
Refusal refusal(const Verdict &verdict, xmlDoc *doc, std::string_view content);

// A UTF-16 byte-order mark: the library, reading UTF-8, refuses such a file at its first byte.
bool startsAsUtf16(std::string_view content);
// Nothing but blanks (or nothing at all): the library refuses it as not parsed.
bool holdsNoMarkup(std::string_view content);

}  // namespace zangt::tool
