// check's own reading of a catalog, in-process: the bytes are parsed as the library parses
// them and linted as accepted and as refused. No library is loaded. Every finding must stand
// at a line of the text, and its message must stay one line once printed; the fixes, applied,
// must stay inside the text and leave a text that parses and lints again.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "check/catalog_lint.h"
#include "check/fixes.h"
#include "cli/output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace zangt::tool;
  const std::string text(reinterpret_cast<const char *>(data), size);
  // A lone carriage return ends a line too, as every editor shows it.
  long lines = 1;
  for (size_t i = 0; i < text.size(); ++i)
    lines += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  for (bool accepted : {true, false}) {
    ParsedCatalog parsed;
    parseCatalog(text, "fuzz.xml", parsed);
    Report report;
    lintCatalog(parsed, accepted, report);
    for (const Finding &finding : report.items) {
      if (finding.place.line < 1 || finding.place.line > lines + 1) abort();
      if (printable(finding.message).find_first_of("\r\n") != std::string::npos) abort();
      (void)specOf(finding.kind).rule;
      if (finding.fix) {
        for (const Edit &edit : finding.fix->edits) {
          if (edit.offset + edit.length > text.size()) abort();
        }
      }
    }
    std::vector<const Finding *> applied;
    const std::string fixed = applyFixes(text, report.items, applied);
    ParsedCatalog again;
    parseCatalog(fixed, "fuzz.xml", again);
    Report more;
    lintCatalog(again, accepted, more);
  }
  return 0;
}
