// zan-gt check on one catalog: the library's verdict, the linter's findings in line order, the
// lists as the library holds them, the library's own log on request, and the exit status these
// make.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "check/device_lint.h"
#include "check/findings.h"
#include "cli/files.h"
#include "cli/rewritten_files.h"
#include "probe/library_verdict.h"
#include "probe/loaded_library.h"
#include "zan_gt.h"

namespace zangt::tool {

// How many findings of one kind the text prints; the count line counts them all.
constexpr size_t kFindingsPerKind = 20;
static_assert(kFindingsPerKind < kKeptPerKind, "a report keeps what the text prints, and one");
// The name findings give standard input, read for the operand "-".
constexpr const char kStdinName[] = "<stdin>";

struct CheckedFile {
  std::string name;  // as findings name it
  bool readable = false;
  bool accepted = false;
  // The refusal or the read error first, then the linter's findings in line order: of a kind
  // made many times, the first kKeptPerKind (every one with a fix for --fix).
  std::vector<Finding> findings;
  FindingCounts counts;                  // every finding made
  size_t entries[kWhiteListCount] = {};  // as the library holds them
  size_t scaleRecords = 0;
  // Kept only with --dump.
  std::vector<LogLine> loadLog;
  DumpLines dumpLog;
  // The bytes checked, kept only for --fix: its fixes' offsets are into them; and the file they
  // were read from, held, which only they may be written over.
  std::string content;
  HeldFile held;
  // With --device, one per report, in the order given.
  std::vector<DeviceRecord> devices;
  int status = 0;
};

// 0 when the library loads every entry the file holds (warnings allowed); 1 for any error, or
// any warning with `strict`; 2 when the library rejects the file.
int checkStatus(const Verdict &verdict, const Report &report, bool strict);

// Findings in the order check prints them: by line, then column; as made within a place.
void sortInLineOrder(std::vector<Finding> &findings);

// Checks the catalog at `path` ("-": standard input) with the library and the linter; with
// `everyFix`, every finding that has a fix is kept, and the bytes checked, for --fix to apply;
// with `devices`, an accepted catalog is judged against them too.
CheckedFile checkCatalog(Library &library, const std::string &path, bool strict, bool dump,
                         bool everyFix = false, const DeviceLint *devices = nullptr);
// The same for bytes already read, which findings name `name`.
CheckedFile checkContent(Library &library, std::string name, std::string content, bool strict,
                         bool dump, bool everyFix = false, const DeviceLint *devices = nullptr);

}  // namespace zangt::tool
