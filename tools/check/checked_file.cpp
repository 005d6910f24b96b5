#include "check/checked_file.h"
#include "catalog/catalog_reading.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "check/catalog_lint.h"
#include "check/device_lint.h"
#include "check/library_answers.h"
#include "cli/files.h"
#include "cli/output.h"
#include "cli/rewritten_files.h"
#include "probe/device_session.h"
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

// What the file's record keeps of the library's verdict: whether it accepts the file, the
// records it holds and, with --dump, its log and lists.
void keepVerdict(Verdict &verdict, bool dump, CheckedFile &checked) {
  checked.accepted = verdict.accepted();
  countHeld(verdict, checked);
  if (dump) {
    checked.loadLog = std::move(verdict.loadLog);
    checked.dumpLog = std::move(verdict.dumpLog);
  } else {
    // A line per entry, twice: let them go before the tool's own reading builds its tree.
    verdict.dumpLog.release();
    if (verdict.accepted()) std::vector<LogLine>().swap(verdict.loadLog);
  }
}

void addFinding(CheckedFile &checked, Finding finding) {
  checked.counts.count(finding);
  checked.findings.push_back(std::move(finding));
}

// The refusal's explanation, then the linter's findings on the tool's own reading.
void lintParsed(const Verdict &verdict, std::string_view content, const ParsedCatalog &parsed,
                CheckedFile &checked, Report &report) {
  if (!verdict.accepted()) {
    // The bytes the library read: a second byte-order mark shows only in them.
    Refusal why = refusal(verdict, parsed.doc, content);
    Finding finding{why.place, Severity::Error, std::move(why.message), FindingKind::Refusal};
    // The library skips one byte-order mark: a second, where the text parsed starts, is the
    // one safe repair of this refusal.
    if (const size_t mark = schema::byteOrderMarkLength(parsed.text.data(), parsed.text.size()))
      finding.fix = Fix{"delete the second byte-order mark", {{parsed.skipped, mark, ""}}};
    addFinding(checked, std::move(finding));
  }
  // A UTF-16 or blank file's parser complaints, or those of a second byte-order mark, all
  // follow from the one cause the refusal names (for a blank one, "Document is empty"); a shape
  // the library's scan refuses is never parsed, and its refusal names the place.
  if (!startsAsUtf16(parsed.text) && !holdsNoMarkup(parsed.text) &&
      !schema::byteOrderMarkLength(parsed.text.data(), parsed.text.size()) &&
      parsed.refusedShape == schema::Limit::None)
    lintCatalog(parsed, verdict.accepted(), report);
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

CheckedFile checkCatalog(Library &library, const std::string &path, bool strict, bool dump,
                         bool everyFix, const DeviceLint *devices) {
  std::string name = path == "-" ? kStdinName : path, content, error;
  HeldFile held;
  if (!readOperand(path, content, everyFix ? &held : nullptr, error)) {
    CheckedFile checked;
    checked.name = std::move(name);
    addFinding(checked,
               {{1, 0}, Severity::Error, "cannot read: " + error, FindingKind::Unreadable});
    checked.status = kExitRejected;
    return checked;
  }
  CheckedFile checked =
      checkContent(library, std::move(name), std::move(content), strict, dump, everyFix, devices);
  checked.held = std::move(held);
  return checked;
}

CheckedFile checkContent(Library &library, std::string name, std::string content, bool strict,
                         bool dump, bool everyFix, const DeviceLint *devices) {
  CheckedFile checked;
  checked.name = std::move(name);
  checked.readable = true;
  Report report;
  report.keepEveryFix = everyFix;
  Verdict outcome;
  LibraryCatalog held;
  // The tool's own reading, kept past the session for the devices' lint.
  std::optional<ParsedCatalog> parsed;
  // One session: the library loads the bytes read, as the copy in a temporary device root, and
  // holds them while the tool reads the same bytes and asks it what the findings speak of.
  withLoadedCatalog(library, content, {.listDumps = true, .wholeLoadLog = dump},
                    [&](Verdict &verdict, DeviceSession &) {
                      outcome.result = verdict.result;
                      if (devices && verdict.accepted())
                        held = readLibraryCatalog(verdict, content);
                      keepVerdict(verdict, dump, checked);
                      parseCatalog(content, checked.name, parsed.emplace());
                      lintParsed(verdict, content, *parsed, checked, report);
                      sortInLineOrder(report.items);
                      if (verdict.accepted()) addLibraryAnswers(library, report);
                    });
  // Each device's properties need an init of their own, so they come after the session.
  if (devices && outcome.accepted()) {
    lintDevices(library, *devices, content, held, parsed->doc, report, checked.devices);
    sortInLineOrder(report.items);
  }
  parsed.reset();
  checked.status = checkStatus(outcome, report, strict);
  for (Finding &finding : report.items) checked.findings.push_back(std::move(finding));
  checked.counts.add(report.counts);
  if (everyFix) checked.content = std::move(content);
  return checked;
}

}  // namespace zangt::tool
