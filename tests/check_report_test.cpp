// A report of a large broken file keeps what any output shows of each kind and counts the rest:
// the outputs read from it exactly what they would read from every finding.
#include <gtest/gtest.h>

#include <string>

#include "check/checked_file.h"
#include "check/findings.h"

namespace {

using zangt::tool::Finding;
using zangt::tool::FindingKind;
using zangt::tool::kKeptPerKind;
using zangt::tool::Report;
using zangt::tool::Severity;

constexpr size_t kMade = 20000;  // past several thinnings

size_t index(FindingKind kind) { return static_cast<size_t>(kind); }

// Findings of one kind on lines counting down, a few of another kind among them.
Report manyMade(bool keepEveryFix) {
  Report report;
  report.keepEveryFix = keepEveryFix;
  for (size_t i = 0; i < kMade; ++i) {
    const long line = static_cast<long>(kMade - i);
    const std::string message = "d" + std::to_string(line);
    if (i % 7 == 0) {
      report.add({line, 0}, Severity::Warning, message, FindingKind::Duplicate,
                 zangt::tool::Fix{"fix", {{0, 1, ""}}});
    } else {
      report.add({line, 0}, Severity::Warning, message, FindingKind::Duplicate);
    }
    // A rule may amend the finding it made last, whenever the report thins.
    EXPECT_EQ(report.items.back().message, message);
    if (i % 1000 == 0) report.add({line, 3}, Severity::Note, "n", FindingKind::PrefixedName);
  }
  zangt::tool::sortInLineOrder(report.items);
  return report;
}

TEST(check_report, Report_KeepsTheFirstOfEachKindInLineOrderAndCountsAll) {
  Report report = manyMade(false);
  std::vector<long> kept;
  size_t notes = 0;
  for (const Finding &f : report.items) {
    if (f.kind == FindingKind::Duplicate) kept.push_back(f.place.line);
    notes += f.kind == FindingKind::PrefixedName;
  }
  // The first kKeptPerKind are the first of all; what stays beyond them is bounded.
  ASSERT_GE(kept.size(), kKeptPerKind);
  EXPECT_LT(kept.size(), kMade / 2);
  for (size_t k = 0; k < kKeptPerKind; ++k) EXPECT_EQ(kept[k], static_cast<long>(k + 1));
  EXPECT_EQ(notes, kMade / 1000);
  EXPECT_EQ(report.counts.ofKind[index(FindingKind::Duplicate)], kMade);
  EXPECT_EQ(report.counts.ofSeverity[static_cast<size_t>(Severity::Warning)], kMade);
  EXPECT_EQ(report.counts.ofSeverity[static_cast<size_t>(Severity::Note)], kMade / 1000);
}

TEST(check_report, Report_KeepsTheOrderMadeAtOnePlace) {
  Report report;
  for (size_t i = 0; i < kMade; ++i)
    report.add({5, 2}, Severity::Error, std::to_string(i), FindingKind::ParserMessage);
  zangt::tool::sortInLineOrder(report.items);
  ASSERT_GE(report.items.size(), kKeptPerKind);
  for (size_t i = 0; i < kKeptPerKind; ++i) EXPECT_EQ(report.items[i].message, std::to_string(i));
}

TEST(check_report, Report_KeepsEveryFixWhenAsked) {
  size_t fixes = 0;
  for (const Finding &f : manyMade(true).items) fixes += f.fix.has_value();
  EXPECT_EQ(fixes, (kMade + 6) / 7);
  fixes = 0;
  for (const Finding &f : manyMade(false).items) fixes += f.fix.has_value();
  EXPECT_LT(fixes, (kMade + 6) / 7);
}

}  // namespace
