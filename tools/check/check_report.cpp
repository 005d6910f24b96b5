/*
 * Checks one catalog from start to finish and prints the answer as it goes. checkCatalogFile maps
 * the file, has the library load it, then parses the same file with the tool's own parser and
 * lints that reading. The library's verdict decides the first line printed and whether a summary
 * of its lists appears, while the linter's Report supplies the findings. Both meet again in the
 * count line and in checkStatus, which turns them into the exit status.
 */
#include "check/check_report.h"

#include <stdio.h>

#include <algorithm>
#include <map>

#include "catalog/catalog_schema.h"
#include "check/catalog_lint.h"
#include "cli/files.h"
#include "cli/output.h"
#include "probe/library_lists.h"

namespace zangt::tool {
namespace {

// The two tables are indexed by the severity's value, so both must keep the enum's order. A column
// of 0 is treated as unknown and not printed.
void printFinding(const std::string &file, const Finding &finding) {
  static const char *const kWords[] = {"error", "warning", "note"};
  static const Colour kColours[] = {Colour::Red, Colour::Yellow, Colour::Cyan};
  int index = static_cast<int>(finding.severity);
  std::string place = std::to_string(finding.place.line);
  if (finding.place.column > 0) place += ":" + std::to_string(finding.place.column);
  printf("%s:%s: %s %s\n", file.c_str(), place.c_str(),
         paint(kColours[index], std::string(kWords[index]) + ":").c_str(), finding.message.c_str());
}

// Zero takes the plural as well: "0 errors", "1 error", "2 errors".
const char *plural(size_t count) { return count == 1 ? "" : "s"; }

// 99979 as "99,979".
std::string grouped(size_t number) {
  std::string digits = std::to_string(number);
  // Works from the right, so a comma already inserted does not shift the positions still to come:
  // 1234567 becomes "1234,567", then "1,234,567". Numbers of up to three digits skip the loop.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// At most kFindingsPerKind of each kind, in line order, then one line per kind cut short.
void printFindings(const std::string &file, Report &report) {
  // Reorders the caller's report in place. Being stable, the sort leaves findings at the same line
  // and column in the order they were reported.
  std::stable_sort(report.items.begin(), report.items.end(),
                   [](const Finding &a, const Finding &b) {
                     return a.place.line != b.place.line ? a.place.line < b.place.line
                                                         : a.place.column < b.place.column;
                   });
  std::map<std::string, size_t> shown;
  std::vector<std::string> cut;
  for (const Finding &finding : report.items) {
    size_t &count = shown[finding.kind];
    // The old count is tested, so exactly kFindingsPerKind findings are printed, and the next one
    // records the kind as cut. Later ones are still counted.
    if (count++ < kFindingsPerKind) {
      printFinding(file, finding);
    } else if (count == kFindingsPerKind + 1) {
      cut.push_back(finding.kind);
    }
  }
  for (const std::string &kind : cut) {
    // By now `shown` has counted every finding of the kind, printed or not: 50 found with 20
    // printed leaves "30 more".
    printf("%s: ... and %s more %s\n", file.c_str(),
           grouped(shown[kind] - kFindingsPerKind).c_str(), kind.c_str());
  }
}

// What the library holds, as its dumps show it: never counted from the file.
void printSummary(const std::string &file, const LibraryCatalog &catalog) {
  std::string line;
  for (const schema::ListSpec &list : schema::kLists) {
    size_t count = catalog.lists[list.id].size();
    line +=
        std::string(list.name) + " " + grouped(count) + (count == 1 ? " entry, " : " entries, ");
  }
  size_t records = catalog.scales.size();
  printf("%s: %s%s %s record%s\n", file.c_str(), line.c_str(), schema::kScaleListName,
         grouped(records).c_str(), plural(records));
}

}  // namespace

// The tests go from worst to mildest, and a refusal outranks any finding. Warnings matter only
// when `strict` is set; notes do not change the status.
int checkStatus(const Verdict &verdict, const Report &report, bool strict) {
  if (!verdict.accepted()) return kExitFailure;
  if (report.count(Severity::Error)) return kExitWarnings;
  return strict && report.count(Severity::Warning) ? kExitWarnings : kExitOk;
}

int checkCatalogFile(Library &library, const std::string &file, bool strict, bool dump) {
  MappedFile mapped;
  std::string error;
  // Returns before the library is asked, so an unreadable file gives one line on stderr and no
  // count line.
  if (!mapped.map(file, error)) {
    fprintf(stderr, "%s: error: cannot read: %s\n", file.c_str(), error.c_str());
    return kExitFailure;
  }
  // The dump gives the summary's counts, so it is always asked for.
  Verdict verdict = askLibraryAboutFile(library, file, /*dump=*/true);
  // Must come before the logs are emptied below, as the entries are read out of the verdict's
  // dump.
  LibraryCatalog held = readLibraryCatalog(library, verdict);
  if (!dump && verdict.accepted()) {
    // A line per entry, twice: let them go before the tool's own reading builds its tree.
    std::vector<LogLine>().swap(verdict.loadLog);
    // Swapping with an empty temporary gives the memory back at once, where clear() would keep the
    // capacity. A refused file keeps its logs, since the verdict is still used to explain the
    // refusal.
    std::vector<LogLine>().swap(verdict.dumpLog);
  }
  ParsedCatalog parsed;
  parseCatalog(mapped.text(), file, parsed);

  // The first line says whether the library accepts the file, whatever follows.
  if (verdict.accepted()) {
    printf("%s: %s\n", file.c_str(), paint(Colour::Green, "accepted by the library").c_str());
  } else {
    // Printed directly and not added to the report, so it stays ahead of the sorted findings
    // whatever its line.
    printFinding(file, refusal(verdict, parsed.doc, parsed.text));
  }
  Report report;
  // A UTF-16 file's parser complaints all follow from the one cause the refusal names.
  if (!startsAsUtf16(parsed.text)) lintCatalog(parsed, verdict.accepted(), report);
  printFindings(file, report);

  if (dump) {
    printf("%s: the library's log of the load:\n", file.c_str());
    for (const LogLine &line : verdict.loadLog) {
      printf("  %s %s\n", priorityLetter(line.priority), logText(line).c_str());
    }
    if (verdict.accepted()) {
      printf("%s: the lists as the library holds them:\n", file.c_str());
      for (const LogLine &line : verdict.dumpLog) printf("  %s\n", logText(line).c_str());
    }
  }
  if (verdict.accepted()) printSummary(file, held);

  // Adds one for the refusal, which the report does not contain. A refused file with no other
  // finding thus ends in "1 error, 0 warnings, 0 notes".
  size_t errors = report.count(Severity::Error) + (verdict.accepted() ? 0 : 1),
         warnings = report.count(Severity::Warning), notes = report.count(Severity::Note);
  printf("%s: %zu error%s, %zu warning%s, %zu note%s\n", file.c_str(), errors, plural(errors),
         warnings, plural(warnings), notes, plural(notes));
  return checkStatus(verdict, report, strict);
}

}  // namespace zangt::tool
