// The bytes become the catalog file: load, ask, dump, release, load again, no load writing a
// byte on stdout or stderr; and the shape scan, cut in two, ends as the byte-by-byte scan of the
// whole does.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "catalog/catalog.h"
#include "catalog/catalog_limits.h"
#include "common/log.h"
#include "fuzz/fuzz_support.h"
#include "sim/log_capture.h"
#include "zan_gt.h"

using namespace zangt;

namespace {

std::string field(const xmlChar *text) { return text ? reinterpret_cast<const char *>(text) : ""; }

// Asks every list about strings made from the records just loaded, so that lookups reach
// the match rule and not only the token checks.
void probe() {
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    size_t seen = 0;
    for (const GameInfo &record : catalogList(id)) {
      if (++seen > 4) break;
      std::string package = field(record.PackageName);
      std::string activity = package + "/" + field(record.ActivityName);
      std::string all = activity + "/" + field(record.VersionCode);
      for (const std::string *text : {&package, &activity, &all}) {
        for (WhiteListId list = -1; list <= kWhiteListCount; ++list) {
          isWhiteListed(text->c_str(), list);
        }
        for (int type = -1; type <= 3; ++type) getAnimScaleValue(text->c_str(), type);
      }
    }
  }
}

// The loader scans the file in the pieces the parser asks for, skipping to the bytes that can
// matter: cut anywhere, it must end where the byte-by-byte scan of the whole does.
void scanInPieces(const uint8_t *data, size_t size) {
  schema::ShapeScan whole{}, pieces{};
  schema::scanShapeByteByByte(whole, data, size);
  const size_t cut = size ? data[0] % (size + 1) : 0;
  schema::scanShape(pieces, data, cut);
  schema::scanShape(pieces, data + cut, size - cut);
  if (whole.passed != pieces.passed || whole.passedAt != pieces.passedAt ||
      whole.offset != pieces.offset || whole.recent != pieces.recent ||
      whole.doctype != pieces.doctype || whole.inComment != pieces.inComment ||
      whole.afterEquals != pieces.afterEquals ||
      memcmp(whole.counts, pieces.counts, sizeof whole.counts)) {
    __builtin_trap();
  }
}

void load() {
  fuzz::mustWriteNothing([] { parseWhiteListedAppsXml(); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  scanInPieces(data, size);
  fuzz::device().writeCatalog(std::string(reinterpret_cast<const char *>(data), size));
  // The switch follows the input's length, so both the logged and the silent paths run.
  setDebugLogEnabled(size % 2 == 0);
  load();
  probe();
  printWhiteListedApps();
  printAnimScalesApps();
  freeWhiteListedApps();
  load();
  load();  // a reload over full lists
  probe();
  freeWhiteListedApps();
  sim::clearLog();
  return 0;
}
