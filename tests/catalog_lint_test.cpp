// zan-gt check's linter, in-process: the findings on documents the library accepts. The
// verdict, the output format and the exit codes are tool_test's.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog_lint.h"

namespace {

using zangt::tool::Finding;
using zangt::tool::ParsedCatalog;
using zangt::tool::Report;
using zangt::tool::Severity;

std::string catalog(const std::string &body) {
  return "<?xml version=\"1.0\"?>\n<AppCatalog>\n" + body + "</AppCatalog>\n";
}

// "LINE: severity: message" for each finding, in line order as the report prints them.
std::vector<std::string> findings(const std::string &xml, bool accepted = true) {
  // Runs the linter as the tool would, on text in memory. The name c.xml only labels the document.
  // The result of the parse is not looked at here, because the caller says through `accepted`
  // whether the library took the document.
  ParsedCatalog parsed;
  zangt::tool::parseCatalog(xml, "c.xml", parsed);
  Report report;
  zangt::tool::lintCatalog(parsed, accepted, report);
  std::stable_sort(report.items.begin(), report.items.end(),
                   [](const Finding &a, const Finding &b) {
                     // Compares the line first and the column second. A finding without a column
                     // has 0 there and so comes before those on the same line that have one.
                     return std::make_pair(a.place.line, a.place.column) <
                            std::make_pair(b.place.line, b.place.column);
                   });
  // Indexed by the numeric value of Severity, so the words must stand in the order of its
  // enumerators; reordering either one alone would mislabel the findings.
  static const char *const kWords[] = {"error", "warning", "note"};
  std::vector<std::string> lines;
  for (const Finding &f : report.items) {
    std::string column = f.place.column ? ":" + std::to_string(f.place.column) : "";
    lines.push_back(std::to_string(f.place.line) + column + ": " +
                    kWords[static_cast<int>(f.severity)] + ": " + f.message);
  }
  return lines;
}

// One document and the complete list of findings it must give. The rows use designated
// initialisers, which C++ requires in declaration order, so moving a member means changing each
// row.
struct LintRow {
  const char *name;
  std::string xml;
  std::vector<std::string> findings;
};

// Names the row in failure output; otherwise GoogleTest would dump the bytes of the struct.
void PrintTo(const LintRow &row, std::ostream *os) { *os << row.name; }

class catalog_lint_findings : public ::testing::TestWithParam<LintRow> {};

// Leaves `accepted` at its default, so each document in the table is linted as one that the
// library took. The vectors must match exactly, which makes an extra finding fail as surely as a
// missing one.
TEST_P(catalog_lint_findings, LintCatalog_Findings) {
  EXPECT_EQ(findings(GetParam().xml), GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(
    catalog_lint, catalog_lint_findings,
    ::testing::Values(
        LintRow{
            .name = "IgnoredAttributes",
            .xml = catalog("<GameColocateApps><AppAttributes PackageName=\"g\" ActivityName=\"a\" "
                           "VersionCode=\"1\"/></GameColocateApps>\n"
                           "<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "VersionCode=\"1\" WindowAnimationScale=\"1\"/></AnimTriggerApps>\n"
                           "<NetTriggerApps><AppAttributes PackageName=\"n\" "
                           "AnimatorDurationScale=\"1\"/></NetTriggerApps>\n"),
            .findings =
                {"3: warning: ActivityName is ignored in GameColocateApps: the list keeps "
                 "the "
                 "package alone and lists only a bare package name",
                 "3: warning: VersionCode is ignored in GameColocateApps: the list keeps the "
                 "package alone and lists only a bare package name",
                 "4: warning: VersionCode is ignored in AnimTriggerApps: the list never "
                 "lists a "
                 "string that carries a version code",
                 "5: warning: AnimatorDurationScale is ignored in NetTriggerApps: only "
                 "AnimTriggerApps reads scales"}},
        LintRow{
            .name = "UnknownNamesAndMisplacedEntries",
            .xml = catalog("<gameTriggerApps><AppAttributes PackageName=\"g\"/></gameTriggerApps>\n"
                           "<NetTriggerApps><AppAtributes PackageName=\"n\"/>\n"
                           "<AppAttributes Packagename=\"n\" Colour=\"red\"/></NetTriggerApps>\n"
                           "<AppAttributes PackageName=\"x\"/>\n"),
            .findings =
                {"3: warning: unknown element 'gameTriggerApps' is ignored with the 1 entry "
                 "in it (did you mean 'GameTriggerApps'?)",
                 "4: warning: unknown element 'AppAtributes' in NetTriggerApps is ignored "
                 "(did you mean 'AppAttributes'?)",
                 "5: warning: unknown attribute 'Packagename' is ignored (did you mean "
                 "'PackageName'?)",
                 "5: warning: unknown attribute 'Colour' is ignored",
                 "5: warning: entry without PackageName is skipped",
                 "6: warning: entry outside a list element is ignored: put it inside one of "
                 "the five lists"}},
        LintRow{.name = "AnimationScalesAndDuplicates",
                .xml = catalog("<AnimTriggerApps>\n"
                               "<AppAttributes PackageName=\"l\" WindowAnimationScale=\"1\"/>\n"
                               "<AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                               "WindowAnimationScale=\"0,5\"/>\n"
                               "<AppAttributes PackageName=\"l\" ActivityName=\"h\"/>\n"
                               "</AnimTriggerApps>\n"),
                .findings =
                    {"4: warning: AnimTriggerApps entry without ActivityName lists every "
                     "activity "
                     "of 'l' but supplies no scale: those activities get -1 unless another entry "
                     "names them",
                     "5: warning: WindowAnimationScale '0,5' does not read fully as a number: "
                     "the "
                     "host gets 0",
                     "6: note: no scale attribute: the host gets -1 for every scale of 'l/h'",
                     "6: warning: duplicate of the entry at line 5 in AnimTriggerApps"}},
        LintRow{
            .name = "ValuesThatCannotMatch",
            .xml = catalog("<GameTriggerApps>\n"
                           "<AppAttributes PackageName=\"com.a/Main\"/>\n"
                           "<AppAttributes PackageName=\"com.b\" VersionCode=\"12 \"/>\n"
                           "</GameTriggerApps>\n"
                           "<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "TransitionAnimationScale=\"-1\"/></AnimTriggerApps>\n"),
            .findings =
                {"4: warning: PackageName 'com.a/Main' holds '/', which separates the fields "
                 "of the host's string: it can never match",
                 "5: warning: VersionCode '12 ' has a leading or trailing blank: values are "
                 "compared byte for byte",
                 "7: note: TransitionAnimationScale -1 is the value that tells the host 'no "
                 "scale given'"}},
        LintRow{.name = "DoctypeWithoutEntities",
                .xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE AppCatalog>\n<AppCatalog/>\n",
                .findings = {"2: warning: DOCTYPE: the library reads no DTD; an entity "
                             "declared in one makes it refuse the whole catalog"}},
        LintRow{.name = "EveryListClean",
                .xml = catalog(
                    "<ResolutionOverrideApps><AppAttributes PackageName=\"g\" "
                    "ActivityName=\"a\" VersionCode=\"1\"/></ResolutionOverrideApps>\n"
                    "<GameTriggerApps><AppAttributes PackageName=\"g\"/></GameTriggerApps>\n"
                    "<GameColocateApps><AppAttributes PackageName=\"g\"/></GameColocateApps>\n"
                    "<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                    "WindowAnimationScale=\"0.5\"/></AnimTriggerApps>\n"
                    "<NetTriggerApps><AppAttributes PackageName=\"n\"/></NetTriggerApps>\n"),
                .findings = {}},
        LintRow{.name = "AttributesOfAListAndElementsInAnEntry",
                .xml = catalog("<NetTriggerApps Mode=\"fast\">\n"
                               "<AppAttributes PackageName=\"n\"><Extra/></AppAttributes>\n"
                               "<GameTriggerApps/>\n"
                               "</NetTriggerApps>\n"),
                .findings = {"3: warning: attribute 'Mode' of NetTriggerApps is ignored: only the "
                             "entries' attributes are read",
                             "4: warning: element 'Extra' inside an entry is ignored: the library "
                             "reads only the entry's attributes",
                             "5: warning: unknown element 'GameTriggerApps' in NetTriggerApps is "
                             "ignored (list elements do not nest)"}},
        LintRow{.name = "ScaleOfTheSameActivityReplaced",
                .xml = catalog("<AnimTriggerApps>\n"
                               "<AppAttributes PackageName=\"a\" ActivityName=\"h\" "
                               "AnimatorDurationScale=\"1\"/>\n"
                               "<AppAttributes PackageName=\"b\" ActivityName=\"h\" "
                               "AnimatorDurationScale=\"2\"/>\n"
                               "</AnimTriggerApps>\n"),
                .findings = {"5: note: AnimatorDurationScale for activity 'h' replaces the one at "
                             "line 4: scales are found by activity alone, so the last entry wins "
                             "for every listed package"}}),
    [](const ::testing::TestParamInfo<LintRow> &info) { return std::string(info.param.name); });

// Lints one broken document twice, changing only whether the library is said to have accepted it.
// That flag alone decides if a parse error is reported as an error or as a warning about repaired
// markup.
TEST(catalog_lint, ReportParseErrors_ErrorsWhenTheLibraryRefused) {
  // Both NetTriggerApps and the root element are left open, so the text ends too early and the
  // parser has something to report.
  const std::string xml = "<?xml version=\"1.0\"?>\n<AppCatalog>\n<NetTriggerApps>\n";
  std::vector<std::string> refused = findings(xml, false);
  // The loop below would pass without checking anything if there were no findings, so an empty
  // list has to stop the test.
  ASSERT_FALSE(refused.empty());
  for (const std::string &line : refused) {
    // Only the severity and the fixed wording are compared. What follows is the parser's own
    // message, which may differ between libxml2 releases, and the place in front of it may or may
    // not have a column.
    EXPECT_NE(line.find(": error: "), std::string::npos) << line;
    // A refused catalog is not in use, so its findings must not claim that the parser repaired
    // anything.
    EXPECT_EQ(line.find("repaired"), std::string::npos) << line;
  }
  // The same text, now taken as accepted: the parser recovered a tree from it, so each finding
  // must be a warning that says so.
  for (const std::string &line : findings(xml, true)) {
    EXPECT_NE(line.find(": warning: malformed markup, repaired by the parser: "), std::string::npos)
        << line;
  }
}

}  // namespace
