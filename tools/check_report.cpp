/*
 * Writes the result of checking one file to standard output. `printReport` gives the acceptance
 * line, the findings through `printFinding`, the logs if `dump` is set, and last the totals by
 * severity. It sorts the caller's report in place, so the findings stay in line order afterwards.
 */
#include "check_report.h"

#include <stdio.h>

#include <algorithm>

#include "output.h"

namespace zangt::tool {
namespace {

void printFinding(const std::string &file, const Finding &finding) {
  // Both tables are indexed by the numeric value of `Severity`, so their order must follow that
  // enum; a new severity needs an entry in each.
  static const char *const kWords[] = {"error", "warning", "note"};
  static const Colour kColours[] = {Colour::Red, Colour::Yellow, Colour::Cyan};
  int index = static_cast<int>(finding.severity);
  printf("%s:%ld: %s %s\n", file.c_str(), finding.line,
         paint(kColours[index], std::string(kWords[index]) + ":").c_str(), finding.message.c_str());
}

// Zero takes the plural too: "0 errors", "1 error", "2 errors".
const char *plural(size_t count) { return count == 1 ? "" : "s"; }

}  // namespace

void printReport(const std::string &file, Report &report, const Verdict &verdict, bool dump) {
  if (verdict.accepted()) {
    printf("%s: %s\n", file.c_str(), paint(Colour::Green, "accepted by the library").c_str());
  }
  // The stable sort keeps findings on the same line in the order they already had.
  std::stable_sort(report.items.begin(), report.items.end(),
                   [](const Finding &a, const Finding &b) { return a.line < b.line; });
  for (const Finding &finding : report.items) printFinding(file, finding);

  if (dump) {
    printf("%s: the library's log of the load:\n", file.c_str());
    for (const LogLine &line : verdict.loadLog) {
      printf("  %s %s\n", priorityLetter(line.priority), logText(line).c_str());
    }
    // The load log is printed for a rejected file as well, but the lists only for an accepted one.
    if (verdict.accepted()) {
      printf("%s: the lists as the library holds them:\n", file.c_str());
      for (const LogLine &line : verdict.dumpLog) printf("  %s\n", logText(line).c_str());
    }
  }

  size_t errors = report.count(Severity::Error), warnings = report.count(Severity::Warning),
         notes = report.count(Severity::Note);
  printf("%s: %zu error%s, %zu warning%s, %zu note%s\n", file.c_str(), errors, plural(errors),
         warnings, plural(warnings), notes, plural(notes));
}

}  // namespace zangt::tool
