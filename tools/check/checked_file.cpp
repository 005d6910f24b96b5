#include "check/checked_file.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "check/catalog_lint.h"
#include "check/device_lint.h"
#include "check/library_answers.h"
#include "cli/files.h"
#include "cli/output.h"
#include "probe/library_lists.h"
#include "probe/refusal.h"

namespace zangt::tool {
namespace {

// The operand's bytes: a regular file (held when it is to be fixed), or standard input for "-".
bool readOperand(const std::string &path, std::string &content, HeldFile *held,
                 std::string &error) {
  if (path == "-") return readStream(STDIN_FILENO, content, error);
  if (held) return held->read(path, content, error);
  return readRegularFile(path, content, error);
}

// What the library holds, as its dumps show it.
void countHeld(const Verdict &verdict, CheckedFile &checked) {
  HeldCounts held = countLibraryRecords(verdict);
  for (int id = 0; id < kWhiteListCount; ++id) checked.entries[id] = held.lists[id];
  checked.scaleRecords = held.scales;
}

}  // namespace

int checkStatus(const Verdict &verdict, const Report &report, bool strict) {
  const size_t *made = report.counts.ofSeverity;
  if (!verdict.accepted()) return kExitRejected;
  if (made[static_cast<size_t>(Severity::Error)]) return kExitFindingsOrChange;
  return strict && made[static_cast<size_t>(Severity::Warning)] ? kExitFindingsOrChange : kExitOk;
}

void sortInLineOrder(std::vector<Finding> &findings) {
  std::stable_sort(findings.begin(), findings.end(), beforeInLines);
}

namespace {

void addFinding(CheckedFile &checked, Finding finding) {
  checked.counts.count(finding);
  checked.findings.push_back(std::move(finding));
}

}  // namespace

CheckedFile checkCatalog(Library &library, const std::string &path, bool strict, bool dump,
                         bool everyFix, const DeviceLint *devices) {
  CheckedFile checked;
  checked.name = path == "-" ? kStdinName : path;
  std::string content, error;
  if (!readOperand(path, content, everyFix ? &checked.held : nullptr, error)) {
    addFinding(checked,
               {{1, 0}, Severity::Error, "cannot read: " + error, FindingKind::Unreadable});
    checked.status = kExitRejected;
    return checked;
  }
  checked.readable = true;
  // Standard input reaches the library as a copy in the temporary device root; a file is read
  // in place.
  Verdict verdict =
      path == "-" ? askLibrary(library, content, {.listDumps = true, .wholeLoadLog = dump})
                  : askLibraryAboutFile(library, path, {.listDumps = true, .wholeLoadLog = dump});
  checked.accepted = verdict.accepted();
  countHeld(verdict, checked);
  LibraryCatalog held;
  if (devices && verdict.accepted()) held = readLibraryCatalog(verdict, content);
  if (dump) {
    checked.loadLog = std::move(verdict.loadLog);
    checked.dumpLog = std::move(verdict.dumpLog);
  } else {
    // A line per entry, twice: let them go before the tool's own reading builds its tree.
    verdict.dumpLog.release();
    if (verdict.accepted()) std::vector<LogLine>().swap(verdict.loadLog);
  }
  Report report;
  report.keepEveryFix = everyFix;
  {
    ParsedCatalog parsed;
    parseCatalog(content, checked.name, parsed);
    if (!verdict.accepted()) {
      Refusal why = refusal(verdict, parsed.doc, parsed.text);
      addFinding(checked,
                 {why.place, Severity::Error, std::move(why.message), FindingKind::Refusal});
    }
    // A UTF-16 or blank file's parser complaints all follow from the one cause the refusal
    // names (for a blank one, the parser's "Document is empty"); a shape the library's scan
    // refuses is never parsed, and its refusal names the place.
    if (!startsAsUtf16(parsed.text) && !holdsNoMarkup(parsed.text) &&
        parsed.refusedShape == schema::Limit::None)
      lintCatalog(parsed, verdict.accepted(), report);
    if (devices && verdict.accepted())
      lintDevices(library, *devices, content, held, parsed.doc, report, checked.devices);
  }
  sortInLineOrder(report.items);
  if (verdict.accepted()) addLibraryAnswers(library, content, report);
  checked.status = checkStatus(verdict, report, strict);
  for (Finding &finding : report.items) checked.findings.push_back(std::move(finding));
  for (size_t i = 0; i < std::size(checked.counts.ofKind); ++i)
    checked.counts.ofKind[i] += report.counts.ofKind[i];
  for (size_t i = 0; i < std::size(checked.counts.ofSeverity); ++i)
    checked.counts.ofSeverity[i] += report.counts.ofSeverity[i];
  if (everyFix) checked.content = std::move(content);
  return checked;
}

}  // namespace zangt::tool
