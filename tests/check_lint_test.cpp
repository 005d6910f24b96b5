// zan-gt check's linter, in-process: the findings on documents the library accepts. The
// verdict, the output format and the exit codes are tool_test's.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/catalog_lint.h"
#include "check/checked_file.h"
#include "check/fixes.h"
#include "testing/catalog_texts.h"

namespace {

using zangt::testing::catalog;
using zangt::tool::Finding;
using zangt::tool::ParsedCatalog;
using zangt::tool::Report;
using zangt::tool::Severity;

// "LINE: severity: message" for each finding, in line order as the report prints them.
std::vector<std::string> findings(const std::string &xml, bool accepted = true) {
  // The order of the steps matters: the parse fills parsed, the linter reads it and fills report,
  // and only then are the items sorted. Both parsed and report are new for each call, so no
  // finding carries over from one row to the next.
  ParsedCatalog parsed;
  // The parse result is not checked here, because many rows hold broken markup on purpose and
  // expect the linter to describe it. The name c.xml appears in no expected finding, so no row
  // depends on it.
  zangt::tool::parseCatalog(xml, "c.xml", parsed);
  Report report;
  // The accepted flag decides how broken markup is described. With true it becomes a warning that
  // the parser repaired it, with false an error. Both tables that go through this helper use the
  // default true; only ReportParseErrors_ErrorsWhenTheLibraryRefused passes false.
  zangt::tool::lintCatalog(parsed, accepted, report);
  zangt::tool::sortInLineOrder(report.items);
  // Rendering to text keeps the rows readable and makes a failed comparison print plain lines, but
  // it drops each finding's kind and fix. Tests that need those call lint() further down, which
  // returns the Report itself.
  std::vector<std::string> lines;
  for (const Finding &f : report.items) {
    std::string column = f.place.column ? ":" + std::to_string(f.place.column) : "";
    // The severity word sits between two colons, and ReportParseErrors_ErrorsWhenTheLibraryRefused
    // searches for it in that form. A change to this layout breaks that test and every expected
    // string in the first two tables.
    lines.push_back(std::to_string(f.place.line) + column + ": " +
                    zangt::tool::severityWord(f.severity) + ": " + f.message);
  }
  return lines;
}

// The end of every finding of a name no package has.
const std::string kNoPackage =
    " (a package name is segments of ASCII letters, digits and '_', each starting with a letter, "
    "joined by '.'), so it never matches what a host sends";

// One document with the complete list of findings it must draw. The rows use designated
// initializers, which C++ accepts only in declaration order, so a new field goes where the rows
// can name it in sequence.
struct LintRow {
  // This becomes the last part of the test's name through the lambda at the end of the table.
  // GoogleTest accepts only letters, digits and underscores there, and two rows of one table must
  // not share a name. It points at a string literal, so nothing owns or frees it.
  const char *name;
  std::string xml;
  // An empty list means the document must be clean. Columns can be worked out by hand: in
  // IgnoredAttributes, "<GameColocateApps>" takes columns 1 to 18, "<AppAttributes" 19 to 32,
  // PackageName="g" 34 to 48, so ActivityName starts at 50. It takes 16 characters and a blank
  // follows, which puts VersionCode at 67.
  std::vector<std::string> findings;
};

// GoogleTest finds this overload through the row's own namespace and uses it wherever it prints a
// parameter. Without it, the test list and failure messages would show a dump of the struct's raw
// bytes.
void PrintTo(const LintRow &row, std::ostream *os) { *os << row.name; }

// The fixture adds nothing; it gives this table a suite of its own. GoogleTest does not allow one
// suite name to cover two fixture classes, and the plain TESTs below already use catalog_lint, so
// the parameterized suites need other names.
class catalog_lint_findings : public ::testing::TestWithParam<LintRow> {};

// Runs once for each row. The full name joins the instantiation prefix, the suite, the test and
// the row, as in catalog_lint/catalog_lint_findings.LintCatalog_Findings/IgnoredAttributes, which
// is the form a test filter must match.
TEST_P(catalog_lint_findings, LintCatalog_Findings) {
  // The two vectors are compared as a whole, so a missing finding, an extra one or a change of
  // order fails the row. This is how a row also pins what the linter must not say.
  EXPECT_EQ(findings(GetParam().xml), GetParam().findings);
}

// Some rows test silence as much as speech. In OnePackageInTwoCasesInTwoLists, NetTriggerApps
// holds both spellings and draws nothing; only the two lists with one spelling each get the note.
// In ColumnsInCharacters, PackageName starts at column 48 and its value has 7 characters, so
// ActivityName is at 70; counted in bytes it would be 72, as two of the letters take two bytes in
// UTF-8. A reference counts as written: &#233; takes 6 columns. In
// VersionCodePastTheLongestACallerSends the largest signed 64-bit value passes and the next one is
// reported.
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
                {"3:50: warning: ActivityName is ignored in GameColocateApps: the list keeps "
                 "the "
                 "package alone and lists only a bare package name",
                 "3:67: warning: VersionCode is ignored in GameColocateApps: the list keeps the "
                 "package alone and lists only a bare package name",
                 "4:66: warning: VersionCode is ignored in AnimTriggerApps: the list never "
                 "lists a "
                 "string that carries a version code",
                 "5:48: warning: AnimatorDurationScale is ignored in NetTriggerApps: only "
                 "AnimTriggerApps reads scales"}},
        LintRow{
            // A column counts characters, not bytes, from the last newline, even one inside a
            // comment.
            .name = "ColumnsInCharacters",
            .xml = catalog(
                "<!-- a note that\n ends here --><GameColocateApps><AppAttributes "
                "PackageName=\"com.\u00fcn\u00ef\" ActivityName=\"a\"/></GameColocateApps>\n"
                "<NetTriggerApps><AppAttributes PackageName=\"n\" ActivityName=\"&#233;\"/>"
                "<AppAttributes PackageName=\"\u00e9\" VersionCode=\"1\"/></NetTriggerApps>\n"),
            .findings = {"4:48: warning: PackageName 'com.\u00fcn\u00ef' is no package's name: "
                         "'\u00fc' (U+00FC) is not ASCII (a package name is segments of ASCII "
                         "letters, digits and '_', each starting with a letter, joined by '.'), "
                         "so it never matches what a host sends",
                         "4:70: warning: ActivityName is ignored in GameColocateApps: the list "
                         "keeps the package alone and lists only a bare package name",
                         "5:48: warning: ActivityName is ignored in NetTriggerApps: the list keeps "
                         "the package alone and lists only a bare package name",
                         "5:86: warning: PackageName '\u00e9' is no package's name: '\u00e9' "
                         "(U+00E9) is not ASCII (a package name is segments of ASCII letters, "
                         "digits and '_', each starting with a letter, joined by '.'), so it "
                         "never matches what a host sends",
                         "5:102: warning: VersionCode is ignored in NetTriggerApps: the list keeps "
                         "the package alone and lists only a bare package name"}},
        LintRow{
            .name = "UnknownNamesAndMisplacedEntries",
            .xml = catalog("<gameTriggerApps><AppAttributes PackageName=\"g\"/></gameTriggerApps>\n"
                           "<NetTriggerApps><AppAtributes PackageName=\"n\"/>\n"
                           "<AppAttributes Packagename=\"n\" Colour=\"red\"/></NetTriggerApps>\n"
                           "<AppAttributes PackageName=\"x\"/>\n"),
            .findings =
                {"3: error: 'gameTriggerApps' is not a list: its 1 entry is not loaded (did you "
                 "mean 'GameTriggerApps'?)",
                 "4: error: entry 'AppAtributes' in NetTriggerApps is not loaded: the loader "
                 "reads only elements named AppAttributes (did you mean 'AppAttributes'?)",
                 "5:16: error: entry without PackageName is not loaded (did you mean "
                 "'PackageName' for 'Packagename'?)",
                 "5:32: warning: unknown attribute 'Colour' is ignored",
                 "6: error: entry outside a list is not loaded: put it inside one of the five "
                 "lists"}},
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
                     "5:49: warning: WindowAnimationScale '0,5' does not read fully as a number: "
                     "the library reads it as 0",
                     "6: note: no scale attribute",
                     "6: warning: duplicate of 'l/h' at line 5 in AnimTriggerApps: that entry "
                     "lists the activity and its scales win, this one supplies nothing"}},
        LintRow{
            .name = "ValuesThatCannotMatch",
            .xml = catalog("<GameTriggerApps>\n"
                           "<AppAttributes PackageName=\"com.a/Main\"/>\n"
                           "<AppAttributes PackageName=\"com.b\" VersionCode=\"12 \"/>\n"
                           "</GameTriggerApps>\n"
                           "<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "TransitionAnimationScale=\"-1\"/></AnimTriggerApps>\n"),
            .findings =
                {"4:16: warning: PackageName 'com.a/Main' holds '/', which separates the fields "
                 "of the host's string: it can never match",
                 "5:36: warning: VersionCode '12 ' is not a non-negative decimal integer: the "
                 "host sends its version code as one, so it never matches what a host sends",
                 "7:66: warning: TransitionAnimationScale '-1' gives -1, which the host cannot "
                 "tell from no scale given: leave the attribute out for that"}},
        // A DOCTYPE that declares nothing the loader reads changes nothing.
        LintRow{.name = "DoctypeWithoutEntities",
                .xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE AppCatalog>\n<AppCatalog/>\n",
                .findings = {}},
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
        LintRow{
            .name = "AttributesOfAListAndElementsInAnEntry",
            .xml = catalog("<NetTriggerApps Mode=\"fast\">\n"
                           "<AppAttributes PackageName=\"n\"><Extra/></AppAttributes>\n"
                           "<GameTriggerApps/>\n"
                           "</NetTriggerApps>\n"),
            .findings = {"3:17: warning: attribute 'Mode' of NetTriggerApps is ignored: only the "
                         "entries' attributes are read",
                         "4: warning: element 'Extra' inside an entry is ignored: the library "
                         "reads only the entry's attributes",
                         "5: warning: unknown element 'GameTriggerApps' in NetTriggerApps is "
                         "ignored (list elements do not nest)"}},
        // After an unbalanced quote the parser ends the value at '<'; later tags keep their
        // columns.
        // One rule for a package's name finds every name no package has; a glob is text.
        LintRow{
            .name = "NamesNoPackageHasAndGlobs",
            .xml = catalog("<NetTriggerApps>\n"
                           "<AppAttributes PackageName=\"com.t\u043em.run\"/>\n"
                           "<AppAttributes PackageName=\"com\uff0etom\"/>\n"
                           "<AppAttributes PackageName=\"com.tom&amp;jerry.chase\"/>\n"
                           "<AppAttributes PackageName=\"com.1up.game\"/>\n"
                           "<AppAttributes PackageName=\"com.a..b\"/>\n"
                           "<AppAttributes PackageName=\"android\"/>\n"
                           "<AppAttributes PackageName=\"com.under_score.x9\"/>\n"
                           "</NetTriggerApps>\n<GameTriggerApps>\n"
                           "<AppAttributes PackageName=\"com.orbit.*\"/>\n"
                           "<AppAttributes PackageName=\"com.a8\" ActivityName=\"com.a8.*\"/>\n"
                           "<AppAttributes PackageName=\"com.a2\" ActivityName=\".*\"/>\n"
                           "</GameTriggerApps>\n"),
            .findings =
                {"4:16: warning: PackageName 'com.t\u043em.run' is no package's name: '\u043e' "
                 "(U+043E) is not ASCII" +
                     kNoPackage,
                 "5:16: warning: PackageName 'com\uff0etom' is no package's name: '\uff0e' "
                 "(U+FF0E) is not ASCII" +
                     kNoPackage,
                 "6:16: warning: PackageName 'com.tom&jerry.chase' is no package's name: '&' is "
                 "not a letter, a digit, '_' or '.'" +
                     kNoPackage,
                 "7:16: warning: PackageName 'com.1up.game' is no package's name: the segment "
                 "'1up' does not start with a letter" +
                     kNoPackage,
                 "8:16: warning: PackageName 'com.a..b' is no package's name: it has an empty "
                 "segment, a dot at an end or two together" +
                     kNoPackage,
                 "13:16: warning: PackageName 'com.orbit.*' is ordinary text, not a pattern: "
                 "'*' and '?' match only themselves, so it matches only a host string that holds "
                 "exactly 'com.orbit.*'; there is no wildcard for a package: list each one",
                 "14:37: warning: ActivityName 'com.a8.*' is ordinary text, not a pattern: '*' "
                 "and '?' match only themselves, so it matches only a host string that holds "
                 "exactly 'com.a8.*'; leave ActivityName out to match every activity of the "
                 "package",
                 "15:37: warning: ActivityName '.*' is ordinary text, not a wildcard: it matches "
                 "only a host string that holds exactly '.*'; only an entry without the "
                 "attribute matches every value (leave it out for that)"}},
        // A misspelt entry element loses its entry, as a misspelt list loses its entries; an
        // element of another name that holds nothing is only ignored.
        LintRow{.name = "MisspeltEntryElements",
                .xml = catalog("<NetTriggerApps>\n<appattributes PackageName=\"com.b\"/>\n"
                               "<AppAttribute PackageName=\"com.c\"/>\n"
                               "<Entry PackageName=\"com.d\"/>\n<Note text=\"x\"/>\n"
                               "</NetTriggerApps>\n"),
                .findings = {"4: error: entry 'appattributes' in NetTriggerApps is not loaded: "
                             "the loader reads only elements named AppAttributes (did you mean "
                             "'AppAttributes'?)",
                             "5: error: entry 'AppAttribute' in NetTriggerApps is not loaded: the "
                             "loader reads only elements named AppAttributes (did you mean "
                             "'AppAttributes'?)",
                             "6: error: entry 'Entry' in NetTriggerApps is not loaded: the loader "
                             "reads only elements named AppAttributes",
                             "7: warning: unknown element 'Note' in NetTriggerApps is ignored"}},
        // The system process sends a version code that fits a 64-bit signed number.
        LintRow{
            .name = "VersionCodePastTheLongestACallerSends",
            .xml = catalog(
                "<GameTriggerApps>\n"
                "<AppAttributes PackageName=\"a\" VersionCode=\"9223372036854775807\"/>\n"
                "<AppAttributes PackageName=\"b\" VersionCode=\"9223372036854775808\"/>\n"
                "<AppAttributes PackageName=\"c\" VersionCode=\"99999999999999999999\"/>\n"
                "</GameTriggerApps>\n"),
            .findings = {"5:32: warning: VersionCode '9223372036854775808' is past the largest "
                         "version code a host sends, 9223372036854775807 (a version code is a "
                         "64-bit signed number), so it never matches what a host sends",
                         "6:32: warning: VersionCode '99999999999999999999' is past the largest "
                         "version code a host sends, 9223372036854775807 (a version code is a "
                         "64-bit signed number), so it never matches what a host sends"}},
        // One package in two cases in two lists: a game gets its profile but no thread grouping.
        LintRow{
            .name = "OnePackageInTwoCasesInTwoLists",
            .xml = catalog("<GameTriggerApps><AppAttributes PackageName=\"com.Orbit.kart\"/>"
                           "</GameTriggerApps>\n"
                           "<GameColocateApps><AppAttributes PackageName=\"com.orbit.kart\"/>"
                           "</GameColocateApps>\n"
                           "<NetTriggerApps><AppAttributes PackageName=\"com.orbit.kart\"/>"
                           "<AppAttributes PackageName=\"com.Orbit.kart\"/></NetTriggerApps>\n"),
            .findings = {"4: note: PackageName 'com.orbit.kart' in GameColocateApps and "
                         "'com.Orbit.kart' in GameTriggerApps (line 3) differ only in case: "
                         "names are compared byte for byte, so a host's package is in one of "
                         "the two lists, not both"}},
        // A misspelt ActivityName or VersionCode is ignored, and without it the entry reaches
        // every activity or version: said, as it changes the device.
        LintRow{.name = "MisspeltAttributeWidensTheEntry",
                .xml = catalog("<GameTriggerApps><AppAttributes PackageName=\"a\" "
                               "ActivityNAme=\"a.Main\" versionCode=\"3\"/></GameTriggerApps>\n"
                               "<GameColocateApps><AppAttributes PackageName=\"a\" "
                               "ActivityNAme=\"a.Main\"/></GameColocateApps>\n"),
                .findings = {"3:49: warning: unknown attribute 'ActivityNAme' is ignored (did you "
                             "mean 'ActivityName'?): without ActivityName, the entry covers every "
                             "activity of its package",
                             "3:71: warning: unknown attribute 'versionCode' is ignored (did you "
                             "mean 'VersionCode'?): without VersionCode, the entry covers every "
                             "version of its package",
                             "4:50: warning: unknown attribute 'ActivityNAme' is ignored (did you "
                             "mean 'ActivityName'?)"}},
        // A direction control shows another order than the bytes hold: no fix is safe.
        LintRow{.name = "RightToLeftOverride",
                .xml = catalog("<NetTriggerApps><AppAttributes PackageName=\"com.\u202eelppa\"/>"
                               "</NetTriggerApps>\n"),
                .findings = {"3:32: warning: PackageName 'com.\u202eelppa' holds U+202E (a "
                             "right-to-left override), which changes the order in which the text "
                             "after it shows: what a reader sees is not the name the library "
                             "holds, and no host sends one; retype the name"}},
        // A list with a declared prefix left open: libxml2 names it by its local name.
        LintRow{.name = "PrefixedListNeverClosed",
                .xml = "<AppCatalog xmlns:x=\"urn:x\">\n<x:GameColocateApps>\n"
                       "<AppAttributes PackageName=\"p\"/>\n"
                       "<NetTriggerApps><AppAttributes PackageName=\"q\"/></NetTriggerApps>\n"
                       "</AppCatalog>\n",
                .findings = {"2: note: 'x:GameColocateApps' is read as GameColocateApps: the "
                             "loader compares local names and ignores the prefix",
                             "2: error: GameColocateApps is never closed: NetTriggerApps (line 4) "
                             "falls inside it and is not loaded",
                             "4: error: entry not loaded: it falls inside GameColocateApps (line "
                             "2), which is never closed"}},
        LintRow{.name = "UnbalancedQuoteThenMoreTags",
                .xml = catalog("<GameTriggerApps><AppAttributes PackageName=\"g/>\n"
                               "<AppAttributes PackageName=\"h\" VersionCode=\"x\"/>"
                               "</GameTriggerApps>\n"),
                .findings = {"3:33: warning: PackageName 'g/> ' holds '/', which separates the "
                             "fields of the host's string: it can never match",
                             "4:1: warning: PackageName is loaded as 'g/> ': a '<' ends the value, "
                             "since XML allows none in one, and the parser reads what follows it "
                             "as markup",
                             "4:32: warning: VersionCode 'x' is not a non-negative decimal "
                             "integer: the host sends its version code as one, so it never "
                             "matches what a host sends"}},
        LintRow{.name = "ScaleOfTheSameActivityReplaced",
                .xml = catalog("<AnimTriggerApps>\n"
                               "<AppAttributes PackageName=\"a\" ActivityName=\"h\" "
                               "AnimatorDurationScale=\"1\"/>\n"
                               "<AppAttributes PackageName=\"b\" ActivityName=\"h\" "
                               "AnimatorDurationScale=\"2\"/>\n"
                               "</AnimTriggerApps>\n"),
                .findings = {"4:49: warning: AnimatorDurationScale '1' of 'a' never reaches "
                             "its host: scales are found by activity alone, and the entry of 'b' "
                             "at line 5 gives activity 'h' '2' later, which the host gets for "
                             "both packages"}},
        // The same value from the later package loses nothing: nothing to say.
        LintRow{.name = "ScaleOfTheSameActivityGivenAlike",
                .xml = catalog("<AnimTriggerApps>\n"
                               "<AppAttributes PackageName=\"a\" ActivityName=\"h\" "
                               "AnimatorDurationScale=\"1\"/>\n"
                               "<AppAttributes PackageName=\"b\" ActivityName=\"h\" "
                               "AnimatorDurationScale=\"1.0\"/>\n"
                               "</AnimTriggerApps>\n"),
                .findings = {}}),
    [](const ::testing::TestParamInfo<LintRow> &info) { return std::string(info.param.name); });

// The check rules: the first finding in line order, and the exit status of an accepted file.
struct RuleRow {
  // Serves as the test name's suffix, so the limits on LintRow's name hold here as well: unique in
  // its table and made of letters, digits or underscores.
  const char *name;
  // Often holds more trouble than the row checks. Only the first finding is compared, so later
  // findings caused by the same mistake can change without touching the row.
  std::string xml;
  std::string first;  // "" for a clean catalog
  // Follows the severity of the findings: the rows whose first finding is an error expect 1, while
  // those that start with a warning or a note, and the clean one, expect 0.
  int status;
};

// Each row type needs its own overload, as GoogleTest picks it by the parameter's type.
void PrintTo(const RuleRow &row, std::ostream *os) { *os << row.name; }

// Kept apart from catalog_lint_findings because the parameter type differs: a fixture is tied to
// one type through TestWithParam.
class catalog_lint_rules : public ::testing::TestWithParam<RuleRow> {};

// Looks at each document twice: once as rendered lines for the first finding, and once as a Report
// for the status, which the rendered lines cannot supply.
TEST_P(catalog_lint_rules, LintCatalog_FirstFindingAndStatus) {
  const RuleRow &row = GetParam();
  std::vector<std::string> all = findings(row.xml);
  // front() on an empty vector is undefined, so the empty case is handled first and gives "", the
  // value a clean row holds. ByteOrderMarkIsClean takes that path: any finding at all would make
  // the two strings differ.
  EXPECT_EQ(all.empty() ? "" : all.front(), row.first);
  ParsedCatalog parsed;
  // The document is parsed and linted a second time because findings() keeps its Report to itself.
  // The arguments are the same as there, with accepted true, so both passes describe the same
  // situation.
  zangt::tool::parseCatalog(row.xml, "c.xml", parsed);
  Report report;
  // This report is left unsorted, unlike the one in findings(), since nothing but the exit status
  // is taken from it.
  zangt::tool::lintCatalog(parsed, true, report);
  zangt::tool::Verdict accepted;
  // Result 0 stands for a document the library accepted, in step with the true given to
  // lintCatalog. With that fixed, a status other than 0 can come only from the findings in the
  // report.
  accepted.result = 0;
  EXPECT_EQ(zangt::tool::checkStatus(accepted, report, false), row.status);
}

INSTANTIATE_TEST_SUITE_P(
    catalog_lint, catalog_lint_rules,
    ::testing::Values(
        RuleRow{
            .name = "UnclosedListRootCauseFirst",
            .xml = catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"g\"/>\n"
                           "<NetTriggerApps><AppAttributes PackageName=\"n\"/></NetTriggerApps>\n"
                           "<GameColocateApps><AppAttributes PackageName=\"c\"/>"
                           "</GameColocateApps>\n"),
            .first = "3: error: GameTriggerApps is never closed: NetTriggerApps (line 5) and "
                     "GameColocateApps (line 6) fall inside it and are not loaded",
            .status = 1},
        RuleRow{.name = "ClosedListInsideAList",
                .xml = catalog("<GameTriggerApps><NetTriggerApps><AppAttributes PackageName=\"n\"/>"
                               "</NetTriggerApps></GameTriggerApps>\n"),
                .first = "3: error: 'NetTriggerApps' in GameTriggerApps is not a list: its 1 entry "
                         "is not loaded (list elements do not nest)",
                .status = 1},
        RuleRow{.name = "UnclosedEntrySwallowsTheNext",
                .xml = catalog("<NetTriggerApps>\n<AppAttributes PackageName=\"a\">\n"
                               "<AppAttributes PackageName=\"b\"/>\n</NetTriggerApps>\n"),
                .first = "4: error: AppAttributes is never closed: the 1 entry after it falls "
                         "inside it and is not loaded",
                .status = 1},
        RuleRow{.name = "UndeclaredPrefixHidesAList",
                .xml = catalog("<y:NetTriggerApps><AppAttributes PackageName=\"n\"/>"
                               "</y:NetTriggerApps>\n"),
                .first = "3: error: 'y:NetTriggerApps' is not a list: its 1 entry is not loaded: "
                         "its prefix is not declared, so the loader sees the name "
                         "'y:NetTriggerApps'",
                .status = 1},
        RuleRow{.name = "DeclaredPrefixIsAList",
                .xml = "<?xml version=\"1.0\"?>\n<AppCatalog xmlns:x=\"urn:x\">\n"
                       "<x:NetTriggerApps><AppAttributes PackageName=\"n\"/></x:NetTriggerApps>\n"
                       "</AppCatalog>\n",
                .first = "3: note: 'x:NetTriggerApps' is read as NetTriggerApps: the loader "
                         "compares local names and ignores the prefix",
                .status = 0},
        RuleRow{
            .name = "NanScale",
            .xml = catalog("<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\"\n"
                           "  WindowAnimationScale=\" nan\"/></AnimTriggerApps>\n"),
            .first = "4:3: warning: WindowAnimationScale ' nan' is not a number: the library reads "
                     "it as nan",
            .status = 0},
        RuleRow{
            .name = "ScaleOutOfFloatRange",
            .xml = catalog("<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "AnimatorDurationScale=\"1e40\"/></AnimTriggerApps>\n"),
            .first = "3:66: warning: AnimatorDurationScale '1e40' is out of float range: the "
                     "library reads it as inf",
            .status = 0},
        RuleRow{
            .name = "HexadecimalScale",
            .xml = catalog("<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "AnimatorDurationScale=\"0x1p-1\"/></AnimTriggerApps>\n"),
            .first = "3:66: warning: AnimatorDurationScale '0x1p-1' is a hexadecimal form: "
                     "the library reads it as 0.5",
            .status = 0},
        RuleRow{
            .name = "NegativeScale",
            .xml = catalog("<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "AnimatorDurationScale=\"-2\"/></AnimTriggerApps>\n"),
            .first =
                "3:66: warning: AnimatorDurationScale '-2' is negative: the library reads it as -2",
            .status = 0},
        RuleRow{.name = "VersionCodeNotAnInteger",
                .xml = catalog("<GameTriggerApps><AppAttributes PackageName=\"g\" "
                               "VersionCode=\"2.0\"/></GameTriggerApps>\n"),
                .first = "3:49: warning: VersionCode '2.0' is not a non-negative decimal integer: "
                         "the host sends its version code as one, so it never matches what a "
                         "host sends",
                .status = 0},
        RuleRow{.name = "ActivityNameWithALeadingDot",
                .xml = catalog("<GameTriggerApps><AppAttributes PackageName=\"com.p\" "
                               "ActivityName=\".Board\"/></GameTriggerApps>\n"),
                .first = "3:53: warning: ActivityName '.Board' starts with a dot: the host always "
                         "sends the full class name, so it never matches what a host sends (did "
                         "you mean 'com.p.Board'?)",
                .status = 0},
        RuleRow{.name = "ControlCharacterInAName",
                .xml = catalog("<NetTriggerApps><AppAttributes PackageName=\"com.&#9;p\"/>"
                               "</NetTriggerApps>\n"),
                .first = "3:32: warning: PackageName 'com.\tp' holds a blank or control character: "
                         "names carry none and are compared byte for byte, so it never matches "
                         "what a host sends",
                .status = 0},
        RuleRow{.name = "DuplicateNamesWhatWins",
                .xml = catalog("<NetTriggerApps><AppAttributes PackageName=\"n\"/>\n"
                               "<AppAttributes PackageName=\"n\"/></NetTriggerApps>\n"),
                .first = "4: warning: duplicate of 'n' at line 3 in NetTriggerApps: that entry "
                         "answers first, this one is never used",
                .status = 0},
        // The later entry gives the scale, so the earlier one is the one that does nothing.
        RuleRow{
            .name = "AnimationDuplicatePointsAtTheIdleEntry",
            .xml = catalog("<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "WindowAnimationScale=\"1\"/>\n"
                           "<AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "WindowAnimationScale=\"2\"/></AnimTriggerApps>\n"),
            .first = "3: warning: duplicate of 'l/h' at line 4 in AnimTriggerApps: that entry "
                     "lists the activity and its scales win, this one supplies nothing",
            .status = 0},
        RuleRow{.name = "VersionCodeWithLeadingZeros",
                .xml = catalog("<GameTriggerApps><AppAttributes PackageName=\"g\" "
                               "VersionCode=\"03101\"/></GameTriggerApps>\n"),
                .first = "3:49: warning: VersionCode '03101' has a leading zero: the host sends "
                         "'3101', so it never matches what a host sends",
                .status = 0},
        RuleRow{.name = "NullTextIsNotAWildcard",
                .xml = catalog("<GameTriggerApps><AppAttributes PackageName=\"g\" "
                               "ActivityName=\"NULL\"/></GameTriggerApps>\n"),
                .first = "3:49: warning: ActivityName 'NULL' is ordinary text, not a null or "
                         "wildcard: it matches only a host string that holds exactly 'NULL'; only "
                         "an entry without the attribute matches every value (leave it out for "
                         "that)",
                .status = 0},
        // The parser's own complaint is folded into the finding that names the kept value.
        RuleRow{.name = "AttributeWrittenTwice",
                .xml = catalog("<NetTriggerApps>\n<AppAttributes PackageName=\"a\" "
                               "PackageName=\"b\"/>\n<AppAttributes PackageName=\"c\"/>"
                               "</NetTriggerApps>\n"),
                .first = "4:47: warning: attribute PackageName is written twice: the library "
                         "keeps the first, 'a'",
                .status = 0},
        // The value is not the one the library stores as text for the system process's UTF-8
        // strings.
        RuleRow{.name = "NameNotUtf8",
                .xml = catalog("<NetTriggerApps><AppAttributes PackageName=\"com.\xff\"/>"
                               "</NetTriggerApps>\n"),
                .first = "3:32: warning: PackageName 'com.\xff' holds bytes that are not UTF-8: "
                         "the library keeps them as written and the host's strings are UTF-8, so "
                         "it never matches what a host sends",
                .status = 0},
        // Read as the library reads it: one leading byte-order mark is skipped.
        RuleRow{.name = "ByteOrderMarkIsClean",
                .xml = "\xEF\xBB\xBF" + catalog("<NetTriggerApps><AppAttributes PackageName=\"n\"/>"
                                                "</NetTriggerApps>\n"),
                .first = "",
                .status = 0},
        // libxml2 complains three times about one broken tag, over two lines of message.
        RuleRow{.name = "BrokenTagIsOneFinding",
                .xml = catalog("<NetTriggerApps>\n<AppAttributes PackageName=\"a\" <AppAttributes "
                               "PackageName=\"b\"/>\n</NetTriggerApps>\n"),
                .first = "4:32: warning: malformed markup, repaired by the parser: error parsing "
                         "attribute name",
                .status = 0}),
    [](const ::testing::TestParamInfo<RuleRow> &info) { return std::string(info.param.name); });

// One broken spot can make the parser complain several times, and a message can span lines. Both
// documents here have one such spot and must end up as a single finding on a single line.
TEST(catalog_lint, ParserMessages_OneLineEachOnePerPlace) {
  // Invalid UTF-8 draws a two-line message from libxml2.
  for (const std::string &xml :
       {catalog("<NetTriggerApps>\n<AppAttributes PackageName=\"a\" <AppAttributes "
                "PackageName=\"b\"/>\n</NetTriggerApps>\n"),
        catalog("<NetTriggerApps><AppAttributes PackageName=\"\xff\"/></NetTriggerApps>\n")}) {
    // The default accepted value applies, so the parser's complaints arrive as warnings about
    // repaired markup and not as errors.
    std::vector<std::string> all = findings(xml);
    ASSERT_EQ(all.size(), 1u) << all.front();
    // The place and severity in front of the message contain no newline, so a search of the whole
    // rendered line is enough to show that the message has none. A newline would split one finding
    // into two lines of a report that is read line by line.
    EXPECT_EQ(all.front().find('\n'), std::string::npos) << all.front();
  }
}

// Lints one truncated document under both verdicts. The parser's complaints are the same each
// time; only the accepted flag changes how they are worded and ranked.
TEST(catalog_lint, ReportParseErrors_ErrorsWhenTheLibraryRefused) {
  // The text ends with two elements still open, AppCatalog and NetTriggerApps, so the parser has
  // something to complain about. It is written out here because catalog() would add the closing
  // part.
  const std::string xml = "<?xml version=\"1.0\"?>\n<AppCatalog>\n<NetTriggerApps>\n";
  std::vector<std::string> refused = findings(xml, false);
  // Without this check the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(refused.empty());
  for (const std::string &line : refused) {
    // The colons on both sides tie the match to the severity field. A bare search for "error"
    // could also match a warning whose message quotes the parser, such as "error parsing attribute
    // name".
    EXPECT_NE(line.find(": error: "), std::string::npos) << line;
    // A refused document was not loaded at all, so it would be wrong to tell the user that the
    // parser repaired it.
    EXPECT_EQ(line.find("repaired"), std::string::npos) << line;
  }
  // The same text with the other verdict. The vector returned by findings() is a temporary, but
  // the range-based for keeps it alive until the loop ends.
  for (const std::string &line : findings(xml, true)) {
    // The pattern begins with the severity, so it pins the rank and the wording together: the line
    // must be a warning and must say that the markup was repaired.
    EXPECT_NE(line.find(": warning: malformed markup, repaired by the parser: "), std::string::npos)
        << line;
  }
}

}  // namespace

namespace {

using zangt::tool::FindingKind;

// A mistake that changes what the device does: its finding's line, kind and severity, and for
// one with a fix the text once the fix alone is applied.
struct MistakeRow {
  // The rows of this table are written by position, without field names. A field added or moved
  // here shifts the meaning of the values in each row, so new fields belong at the end.
  const char *name;
  // The same bytes go to the linter and later to applyFixes, as a fix names places in exactly this
  // text.
  std::string xml;
  // Counted from 1 over the whole document, so the first line of catalog()'s argument is 3.
  // Together with kind it selects the finding; the column is not compared.
  long line;
  // Has a second use after the fix: no finding of this kind may be left anywhere in the document.
  // A row with a fix should therefore hold a single mistake of its kind, or a second one would
  // fail it even when the fix is right.
  FindingKind kind;
  Severity severity;
  // The complete document, compared byte for byte. An empty string is a real expectation and not a
  // skipped check: the test then requires that the finding offers no fix.
  std::string fixed;  // "" for a finding without a fix
};

// Prints the name alone, which matters most here, as some rows hold NUL bytes, invalid UTF-8 or
// values of more than a thousand characters.
void PrintTo(const MistakeRow &row, std::ostream *os) { *os << row.name; }

// Takes the same steps as findings() but returns the Report, so that callers can reach kind,
// severity and fix. It passes accepted as true, so broken markup in these rows is judged as
// something the parser repaired.
Report lint(const std::string &xml) {
  ParsedCatalog parsed;
  zangt::tool::parseCatalog(xml, "c.xml", parsed);
  Report report;
  zangt::tool::lintCatalog(parsed, true, report);
  // findingOf returns the first match, so the sort makes its answer the earliest one on a line and
  // not whichever the linter happened to add first.
  zangt::tool::sortInLineOrder(report.items);
  return report;
}

// Returns a pointer into report.items, or null if nothing matches. The pointer lives only as long
// as that report and its items stay unchanged, so the caller must hold the report in a variable
// and not pass a temporary.
const Finding *findingOf(const Report &report, long line, FindingKind kind) {
  for (const Finding &f : report.items) {
    if (f.place.line == line && f.kind == kind) return &f;
  }
  return nullptr;
}

// Text for failure messages. It shows each finding's rule in place of its severity, because
// findingOf searches by line and kind, and a failed lookup is explained by the lines and rules
// that did turn up.
std::string everyFinding(const Report &report) {
  std::string all;
  for (const Finding &f : report.items)
    all += std::to_string(f.place.line) + ": " + zangt::tool::specOf(f.kind).rule + ": " +
           f.message + "\n";
  return all;
}

// A third suite with its own row type. Its test goes past the wording of a finding: it applies the
// fix and lints the result.
class catalog_lint_mistakes : public ::testing::TestWithParam<MistakeRow> {};

// The finding is there; its fix changes exactly the bytes it names, and the fixed text no
// longer has it.
TEST_P(catalog_lint_mistakes, LintCatalog_FindingAndItsFix) {
  // GetParam() returns a reference to the stored row, so binding to it avoids copying documents of
  // which some are long.
  const MistakeRow &row = GetParam();
  // Must stay a named variable for the whole test, because finding points into its items.
  Report report = lint(row.xml);
  const Finding *finding = findingOf(report, row.line, row.kind);
  // This has to be an ASSERT: the lines below dereference finding, so the test must stop here when
  // it is null. The message lists what the linter did report, which usually shows whether the line
  // or the kind is off.
  ASSERT_TRUE(finding) << everyFinding(report);
  EXPECT_EQ(finding->severity, row.severity) << finding->message;
  // Repeats for these documents the rule that a finding takes one line, here on the bare message
  // without place or severity.
  EXPECT_EQ(finding->message.find('\n'), std::string::npos);
  // Rows without a fix end here. In UnicodeSpaceInsideHasNoSafeFix, for example, the finding must
  // be present but must not offer to edit the name.
  if (row.fixed.empty()) {
    // The streamed text is evaluated only when the expectation fails, and that happens only when
    // fix holds something, so the description is never read from an empty fix.
    EXPECT_FALSE(finding->fix) << finding->fix->description;
    return;
  }
  // Stops the test before applyFixes when the expected fix is missing, so that the failure names
  // the finding and does not show up as two documents that differ.
  ASSERT_TRUE(finding->fix) << finding->message;
  // Only its size is used. The list given to applyFixes is a temporary that is gone by the next
  // statement, so a pointer into it must not be followed afterwards.
  std::vector<const Finding *> applied;
  // The braces hold a copy of this finding alone. Fixes offered by other findings in the document
  // stay out, and row.fixed shows what this one changes by itself.
  const std::string fixed = zangt::tool::applyFixes(row.xml, {*finding}, applied);
  // Shows that the fix was carried out and not passed over. If the count were 0, the comparison
  // below would report a text difference without saying why.
  EXPECT_EQ(applied.size(), 1u);
  // The exact comparison also covers what must stay. DuplicateEntryOnItsOwnLine loses the whole
  // second entry line with its indent and newline, while MisspeltList corrects the start and end
  // tags in one fix and keeps the blank in "</GameTriggerApps >".
  EXPECT_EQ(fixed, row.fixed);
  // Linting the fixed text checks the result and not only the edit: a fix could match row.fixed
  // and still leave the linter complaining about the same thing.
  Report again = lint(fixed);
  // Compares the kind alone, on any line, since a fix can remove a line and move the ones after
  // it. Findings of other kinds are allowed to remain.
  for (const Finding &f : again.items) EXPECT_NE(f.kind, row.kind) << f.message;
}

// Each opening marker pairs with the first closing marker after it and the last middle one
// before that; one with no block after it is said alone.
TEST(catalog_lint, MergeMarkers_EachOpeningMarkerFindsItsBlock) {
  // One entry that fills one line, so each use below adds exactly one to the entry count and one
  // to the line number.
  const std::string e = "<AppAttributes PackageName=\"a\"/>\n";
  // Line 3 on: the body's lines.
  const std::string text =
      catalog("<GameTriggerApps>\n<<<<<<< HEAD\n" + e + "=======\n" + e + e +
              ">>>>>>> one\n<<<<<<< HEAD\n" + e + "||||||| base\n" + e +
              "=======\n>>>>>>> two\n<<<<<<< late\n" + e + "</GameTriggerApps>\n");
  std::vector<std::string> said;
  // The filter is needed because a line of '<' characters is not valid XML and can draw findings
  // about the markup as well. The loop binds to a member of the temporary Report, which keeps the
  // whole Report alive until the loop ends.
  for (const Finding &f : lint(text).items)
    if (f.kind == FindingKind::MergeConflict)
      said.push_back(std::to_string(f.place.line) + ": " + f.message);
  const std::string advice = ", as if both were meant; keep one side and delete the marker lines";
  // The extra parentheses around the vector are required: the preprocessor splits macro arguments
  // at commas inside braces, but not at commas inside parentheses.
  EXPECT_EQ(said,
            (std::vector<std::string>{
                "4: merge conflict left in the file (lines 4 to 9): the library loads both sides, "
                "1 entry (HEAD) and 2 entries (one)" +
                    advice,
                "10: merge conflict left in the file (lines 10 to 15): the library loads both "
                "sides, 2 entries (HEAD) and 0 entries (two)" +
                    advice,
                "16: merge-conflict marker '<<<<<<<' left in the file: the library loads every "
                "entry around it; resolve the conflict and delete the marker lines"}));
}

// A single segment of letters, so nothing but its length can be wrong with it. That makes the
// NeverMatches finding in PackageLongerThanTheCallersCopy a test of the length rule alone.
const std::string kLongPackage(1042, 'p');

INSTANTIATE_TEST_SUITE_P(
    catalog_lint, catalog_lint_mistakes,
    ::testing::Values(
        MistakeRow{"MergeConflictMarkers",
                   catalog("<GameTriggerApps>\n<<<<<<< HEAD\n"
                           "<AppAttributes PackageName=\"a\" VersionCode=\"1\"/>\n=======\n"
                           "<AppAttributes PackageName=\"a\" VersionCode=\"2\"/>\n>>>>>>> edit\n"
                           "</GameTriggerApps>\n"),
                   4, FindingKind::MergeConflict, Severity::Error, ""},
        MistakeRow{
            "ParseStoppedByANulByte",
            catalog(std::string("<GameTriggerApps><AppAttributes PackageName=\"a\"/>x\0y\n", 53) +
                    "<AppAttributes PackageName=\"b\"/></GameTriggerApps>\n"),
            3, FindingKind::ParseStopped, Severity::Error, ""},
        MistakeRow{
            "EntryAfterTheStopIsNotLoaded",
            catalog(std::string("<GameTriggerApps><AppAttributes PackageName=\"a\"/>x\0y\n", 53) +
                    "<AppAttributes PackageName=\"b\"/></GameTriggerApps>\n"),
            4, FindingKind::EntryNotLoaded, Severity::Error, ""},
        MistakeRow{"ParseStoppedByDepth",
                   catalog("<GameTriggerApps>\n" +
                           std::string(300 * 3, ' ')
                               .replace(0, 900,
                                        [] {
                                          // Builds the nested tags for ParseStoppedByDepth. The
                                          // replace call swaps all 900 blanks for this string, so
                                          // the blanks never reach the document.
                                          std::string s;
                                          for (int i = 0; i < 300; ++i) s += "<x>";
                                          return s;
                                        }()) +
                           "\n<AppAttributes PackageName=\"b\"/></GameTriggerApps>\n"),
                   4, FindingKind::ParseStopped, Severity::Error, ""},
        MistakeRow{"CommentCutByAFormFeed",
                   catalog("<GameTriggerApps>\n<!-- off \f\n<AppAttributes PackageName=\"b\"/>\n"
                           "-->\n</GameTriggerApps>\n"),
                   4, FindingKind::CommentCut, Severity::Error,
                   catalog("<GameTriggerApps>\n<!-- off \n<AppAttributes PackageName=\"b\"/>\n"
                           "-->\n</GameTriggerApps>\n")},
        MistakeRow{"LessThanEndsAValue",
                   catalog("<GameTriggerApps><AppAttributes PackageName=\"a\" "
                           "ActivityName=\"Main<T>\"/></GameTriggerApps>\n"),
                   3, FindingKind::RepairedValue, Severity::Warning,
                   catalog("<GameTriggerApps><AppAttributes PackageName=\"a\" "
                           "ActivityName=\"Main&lt;T>\"/></GameTriggerApps>\n")},
        MistakeRow{"StartTagWhereTheEndTagWasMeant",
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"a\"/>\n"
                           "<GameTriggerApps>\n<NetTriggerApps><AppAttributes PackageName=\"b\"/>"
                           "</NetTriggerApps>\n"),
                   5, FindingKind::NeverClosed, Severity::Error,
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"a\"/>\n"
                           "</GameTriggerApps>\n<NetTriggerApps><AppAttributes PackageName=\"b\"/>"
                           "</NetTriggerApps>\n")},
        MistakeRow{"OnlyTheListsStartTagMisspelt",
                   catalog("<GameTrigerApps>\n<AppAttributes PackageName=\"a\"/>\n"
                           "</GameTriggerApps>\n"),
                   3, FindingKind::EntryNotLoaded, Severity::Error,
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"a\"/>\n"
                           "</GameTriggerApps>\n")},
        MistakeRow{"MisspeltEntryElement",
                   catalog("<NetTriggerApps>\n<AppAtributes PackageName=\"a\"/>\n"
                           "</NetTriggerApps>\n"),
                   4, FindingKind::EntryNotLoaded, Severity::Error,
                   catalog("<NetTriggerApps>\n<AppAttributes PackageName=\"a\"/>\n"
                           "</NetTriggerApps>\n")},
        MistakeRow{"ListNameSplitByAZeroWidthSpace",
                   catalog("<GameTrigger\u200bApps>\n<AppAttributes PackageName=\"a\"/>\n"
                           "</GameTrigger\u200bApps>\n"),
                   3, FindingKind::EntryNotLoaded, Severity::Error,
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"a\"/>\n"
                           "</GameTriggerApps>\n")},
        MistakeRow{"TrailingNoBreakSpace",
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.x\u00a0\"/>"
                           "</NetTriggerApps>\n"),
                   3, FindingKind::NeverMatches, Severity::Warning,
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.x\"/>"
                           "</NetTriggerApps>\n")},
        MistakeRow{"ZeroWidthSpaceInside",
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.\u200bx\"/>"
                           "</NetTriggerApps>\n"),
                   3, FindingKind::NeverMatches, Severity::Warning,
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.x\"/>"
                           "</NetTriggerApps>\n")},
        MistakeRow{"StrayBlankAtTheEnd",
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.x \"/>"
                           "</NetTriggerApps>\n"),
                   3, FindingKind::NeverMatches, Severity::Warning,
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.x\"/>"
                           "</NetTriggerApps>\n")},
        MistakeRow{"UnicodeSpaceInsideHasNoSafeFix",
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.\u2002x\"/>"
                           "</NetTriggerApps>\n"),
                   3, FindingKind::NeverMatches, Severity::Warning, ""},
        MistakeRow{"SurrogateIsNotUtf8",
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.\xed\xa0\x80\"/>"
                           "</NetTriggerApps>\n"),
                   3, FindingKind::RepairedValue, Severity::Warning, ""},
        MistakeRow{"OverlongFormIsNotUtf8",
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.\xc0\xaf\"/>"
                           "</NetTriggerApps>\n"),
                   3, FindingKind::NeverMatches, Severity::Warning, ""},
        MistakeRow{"PastU10FFFFIsNotUtf8",
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"com.\xf4\x90\x80\x80\"/>"
                           "</NetTriggerApps>\n"),
                   3, FindingKind::RepairedValue, Severity::Warning, ""},
        MistakeRow{"EarlierScaleOfTheSameActivityNeverReachesTheCaller",
                   catalog("<AnimTriggerApps>\n<AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "WindowAnimationScale=\"1\" AnimatorDurationScale=\"2\"/>\n"
                           "<AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "WindowAnimationScale=\"0.5\"/>\n</AnimTriggerApps>\n"),
                   4, FindingKind::DeadScale, Severity::Warning, ""},
        MistakeRow{"EntryNarrowerThanAPackageWideOne",
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"g\"/>\n"
                           "<AppAttributes PackageName=\"g\" ActivityName=\"A\"/>\n"
                           "</GameTriggerApps>\n"),
                   5, FindingKind::Shadowed, Severity::Warning, ""},
        MistakeRow{"PackageLongerThanTheCallersCopy",
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"" + kLongPackage +
                           "\"/></NetTriggerApps>\n"),
                   3, FindingKind::NeverMatches, Severity::Warning, ""},
        MistakeRow{
            "ActivityLongerThanTheCallersCopy",
            catalog("<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"" +
                    std::string(1028, 'a') + "\" WindowAnimationScale=\"1\"/></AnimTriggerApps>\n"),
            3, FindingKind::NeverMatches, Severity::Warning, ""},
        MistakeRow{"StarIsNotAWildcard",
                   catalog("<GameTriggerApps><AppAttributes PackageName=\"g\" ActivityName=\"*\"/>"
                           "</GameTriggerApps>\n"),
                   3, FindingKind::WildcardText, Severity::Warning, ""},
        MistakeRow{
            "StrayAmpersand",
            catalog("<NetTriggerApps><AppAttributes PackageName=\"com.tom&jerry.chase\"/>"
                    "</NetTriggerApps>\n"),
            3, FindingKind::RepairedValue, Severity::Warning,
            catalog("<NetTriggerApps><AppAttributes PackageName=\"com.tom&amp;jerry.chase\"/>"
                    "</NetTriggerApps>\n")},
        MistakeRow{"UndefinedReferenceIsDropped",
                   catalog("<NetTriggerApps><AppAttributes PackageName=\"a&b;c\"/>"
                           "</NetTriggerApps>\n"),
                   3, FindingKind::RepairedValue, Severity::Warning, ""},
        MistakeRow{"AbbreviatedScaleName",
                   catalog("<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "WindowAnimScale=\"1\"/></AnimTriggerApps>\n"),
                   3, FindingKind::UnknownAttribute, Severity::Warning,
                   catalog("<AnimTriggerApps><AppAttributes PackageName=\"l\" ActivityName=\"h\" "
                           "WindowAnimationScale=\"1\"/></AnimTriggerApps>\n")},
        MistakeRow{"MiscasedPackageName",
                   catalog("<NetTriggerApps>\n<AppAttributes packageName=\"n\"/>\n"
                           "</NetTriggerApps>\n"),
                   4, FindingKind::EntryNotLoaded, Severity::Error,
                   catalog("<NetTriggerApps>\n<AppAttributes PackageName=\"n\"/>\n"
                           "</NetTriggerApps>\n")},
        MistakeRow{"MisspeltList",
                   catalog("<GameTrigerApps>\n<AppAttributes PackageName=\"g\"/>\n"
                           "</GameTrigerApps >\n"),
                   3, FindingKind::EntryNotLoaded, Severity::Error,
                   catalog("<GameTriggerApps>\n<AppAttributes PackageName=\"g\"/>\n"
                           "</GameTriggerApps >\n")},
        MistakeRow{"LeadingZero",
                   catalog("<GameTriggerApps><AppAttributes PackageName=\"g\" VersionCode=\"012\"/>"
                           "</GameTriggerApps>\n"),
                   3, FindingKind::NeverMatches, Severity::Warning,
                   catalog("<GameTriggerApps><AppAttributes PackageName=\"g\" VersionCode=\"12\"/>"
                           "</GameTriggerApps>\n")},
        MistakeRow{"DuplicateEntryOnItsOwnLine",
                   catalog("<NetTriggerApps>\n  <AppAttributes PackageName=\"n\"/>\n"
                           "  <AppAttributes PackageName=\"n\"/>\n</NetTriggerApps>\n"),
                   5, FindingKind::Duplicate, Severity::Warning,
                   catalog("<NetTriggerApps>\n  <AppAttributes PackageName=\"n\"/>\n"
                           "</NetTriggerApps>\n")},
        MistakeRow{"EncodingDeclaredButNotFollowed",
                   "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<AppCatalog>\n"
                   "<NetTriggerApps><AppAttributes PackageName=\"caf\xe9\"/></NetTriggerApps>\n"
                   "</AppCatalog>\n",
                   1, FindingKind::EncodingDeclared, Severity::Warning, ""}),
    [](const ::testing::TestParamInfo<MistakeRow> &info) { return std::string(info.param.name); });

// A finding quotes a long value in part, with its length.
TEST(catalog_lint, LongValueQuotedInPart) {
  // The value is 5000000 letters and one trailing blank, 5000001 bytes in all. The blank makes
  // sure there is something to report about it, and the odd total makes the length in the message
  // easy to recognize.
  Report report = lint(catalog("<NetTriggerApps><AppAttributes PackageName=\"" +
                               std::string(5000000, 'p') + " \"/></NetTriggerApps>\n"));
  // An empty report would let the size checks pass without testing anything, so the test stops
  // here if there are no findings.
  ASSERT_FALSE(report.items.empty());
  bool quotedInPart = false;
  // One pass checks two different things: the size limit holds for each finding, while the
  // shortened quote has to appear in at least one.
  for (const Finding &f : report.items) {
    // Far below the length of the value, so a message that quoted it whole would fail at once.
    EXPECT_LT(f.message.size(), 1000u);
    // The search covers the end of the cut text, the closing quote and the full byte count, and so
    // requires that the message gives the value's real length and not that of the quoted part.
    quotedInPart |= f.message.find("...' (5000001 bytes)") != std::string::npos;
  }
  // The failure text is cut to 2000 characters, because if quoting in part is what broke, the
  // messages themselves could run to millions.
  EXPECT_TRUE(quotedInPart) << everyFinding(report).substr(0, 2000);
}

}  // namespace
