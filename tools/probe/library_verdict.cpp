#include "probe/library_verdict.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "catalog/catalog_limits.h"
#include "catalog/catalog_schema.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "probe/device_properties.h"
#include "probe/device_session.h"
#include "probe/loaded_library.h"
#include "xml/catalog_parse.h"

namespace zangt::tool {
namespace {

bool logged(const std::vector<LogLine> &log, const char *text) {
  return std::any_of(log.begin(), log.end(),
                     [&](const LogLine &line) { return logText(line) == text; });
}

// What one session asks of the library.
struct Session {
  bool debugLog = true;
  LoadAsk load = {};
  bool bindStub = false;  // the recording stub as the performance-lock library
};

// Deinit on every way out once init has run, a thrown exception included.
struct Deinit {
  DeviceSession &device;
  ~Deinit() {
    device.deinit();
    takeLog();
  }
};

// Has the library load whatever `place` puts at the device root's catalog path.
Verdict load(Library &library, Session session,
             const std::function<void(const DeviceSession &)> &place,
             const std::function<void(const Verdict &, DeviceSession &)> &whileLoaded = {}) {
  DeviceSession device(library);
  // Init sets the debug-log switch and the performance-lock library; no catalog yet.
  setProperty(kDebugLogProperty, session.debugLog ? "1" : "0");
  if (session.bindStub) {
    device.recordPerfCalls();
    setProperty(kPerfLockLibraryProperty, kStubName);
  } else {
    unsetProperty(kPerfLockLibraryProperty);
  }
  unsetProperty(kGamedModeProperty);
  device.init();
  Deinit deinit{device};
  takeLog();
  place(device);
  Verdict verdict = loadCatalog(library, session.load);
  if (whileLoaded) whileLoaded(verdict, device);
  return verdict;
}

std::function<void(const DeviceSession &)> writing(const std::string &content) {
  return [&content](const DeviceSession &device) { device.writeCatalog(content); };
}

}  // namespace

Verdict loadCatalog(Library &library, LoadAsk ask) {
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

void withLoadedCatalog(Library &library, const std::string &content, LoadedCatalogAsk ask,
                       const std::function<void(const Verdict &)> &whileLoaded) {
  load(library, {.debugLog = ask.debugLog}, writing(content),
       [&](const Verdict &verdict, DeviceSession &) { whileLoaded(verdict); });
}

void withBoundStub(Library &library, const std::string &content,
                   const std::function<void(const Verdict &, DeviceSession &)> &whileLoaded) {
  load(library, {.load = {.listDumps = true}, .bindStub = true}, writing(content), whileLoaded);
}

bool holdsNoMarkup(std::string_view content) {
  return content.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool startsAsUtf16(std::string_view content) {
  return content.size() >= 2 && ((content[0] == '\xFF' && content[1] == '\xFE') ||
                                 (content[0] == '\xFE' && content[1] == '\xFF'));
}

Verdict askLibrary(Library &library, const std::string &content, LoadAsk ask) {
  return load(library, {.load = ask}, writing(content));
}

Verdict askLibraryAboutFile(Library &library, const std::string &path, LoadAsk ask) {
  char absolute[PATH_MAX];
  if (!realpath(path.c_str(), absolute)) return {};
  return load(library, {.load = ask}, [&](const DeviceSession &device) {
    if (symlink(absolute, device.catalogPath().c_str()) != 0) device.removeCatalog();
  });
}

namespace {

using schema::Limit;

// The first of the loader's shape limits that `content` passes, and the line where it does.
Limit limitAt(std::string_view content, Place &at) {
  schema::ShapeScan scan{};
  Limit limit = schema::scanShape(scan, content.data(), content.size());
  if (limit != Limit::None) {
    std::string_view before = content.substr(0, scan.offset);
    at.line = 1 + static_cast<long>(std::count(before.begin(), before.end(), '\n'));
  }
  return limit;
}

}  // namespace

Refusal refusal(const Verdict &verdict, xmlDoc *doc, std::string_view content) {
  std::string reason = "rejected by the library";
  Place at;
  // The root's name and a declared entity need a reading of the text; a UTF-16 or blank file
  // needs none.
  ParsedCatalog own;
  if (!doc && !holdsNoMarkup(content) && !startsAsUtf16(content)) {
    parseCatalog(content, "", own);
    doc = own.doc;
  }
  if (holdsNoMarkup(content)) {
    reason += std::string(": the file holds no markup (\"") + schema::kRefusedUnparsed + "\")";
  } else if (logged(verdict.loadLog, schema::kRefusedWrongRoot)) {
    xmlNode *root = doc ? xmlDocGetRootElement(doc) : nullptr;
    std::string name = root ? reinterpret_cast<const char *>(root->name) : "";
    if (root) at.line = elementLine(root);
    reason += ": the root element is " + quoted(name) + ", not " + quoted(schema::kRootName) +
              didYouMean(name, {schema::kRootName}) + " (\"" + schema::kRefusedWrongRoot + "\")";
  } else if (startsAsUtf16(content)) {
    // The loader forces UTF-8, so a UTF-16 file never gets as far as its root element.
    reason +=
        ": the file is UTF-16, and the library reads the catalog as UTF-8 whatever its "
        "declaration says: save it as UTF-8";
    if (!verdict.loadLog.empty()) reason += " (\"" + logText(verdict.loadLog.back()) + "\")";
  } else if (logged(verdict.loadLog, schema::kRefusedEmpty)) {
    reason += std::string(": the document has no root element (\"") + schema::kRefusedEmpty + "\")";
  } else if (doc && schema::declaresEntities(doc)) {
    at.line = lineOf(content, "<!ENTITY");
    reason +=
        ": the catalog declares entities, and the library refuses any catalog that does, "
        "so that expanding them cannot take unbounded time or memory (\"" +
        std::string(schema::kRefusedUnparsed) + "\")";
  } else if (Limit limit = limitAt(content, at); limit != Limit::None) {
    const schema::LimitSpec &spec = schema::limitSpec(limit);
    reason +=
        ": the file passes one of the limits that keep the library's load linear in the "
        "file's size (" +
        std::string(spec.what) + ": more than " + std::to_string(spec.max) +
        ", docs/catalog.md \"Limits\") (\"" + schema::kRefusedUnparsed + "\")";
  } else if (logged(verdict.loadLog, schema::kRefusedUnparsed)) {
    reason += ": the parser could not build a document from the file (\"" +
              std::string(schema::kRefusedUnparsed) + "\")";
  } else {
    reason += " (parseWhiteListedAppsXml returned " + std::to_string(verdict.result) + ")";
  }
  return {at, reason};
}

}  // namespace zangt::tool
