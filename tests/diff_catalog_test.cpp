// The comparison behind zan-gt diff, in-process on catalogs written as the library holds them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff/catalog_diff.h"
#include "diff/diff_words.h"

namespace {

using zangt::tool::CatalogDiff;
using zangt::tool::Field;
using zangt::tool::LibraryCatalog;
using zangt::tool::ListEntry;
using zangt::tool::ScaleRecord;

// A Field left without a value. In a list entry it matches whatever the caller sends and prints as
// *, so it differs from the empty text "", which prints as ''. In a scale record it means that no
// value is given, printed as none.
const Field kAny;

struct Entry {
  // Index into LibraryCatalog::lists, and it decides which fields count. Lists 0 and 1 compare
  // package, activity and version, list 3 compares package and activity, and lists 2 and 4 compare
  // the package alone.
  WhiteListId list;
  // Package, activity, version, then the source line. The line is carried along but not compared:
  // an entry that merely moves to another line yields no finding.
  ListEntry record;
};

struct Side {
  std::vector<Entry> entries;
  // Activity, then the window, transition and animator values in that order, then the source line.
  // Order matters when an activity repeats: for each value the last record that gives one wins, so
  // {0.5, none, 2} followed by {1, none, none} reads as window 1, animator 2.
  std::vector<ScaleRecord> scales;
  bool accepted;
  // Not explicit and with defaults throughout, so that a table row can write {} for an empty
  // accepted catalog, {{}, {...}} for scales alone and {{}, {}, false} for a rejected one.
  Side(std::vector<Entry> e = {}, std::vector<ScaleRecord> s = {}, bool a = true)
      : entries(std::move(e)), scales(std::move(s)), accepted(a) {}
};

LibraryCatalog build(const Side &side) {
  LibraryCatalog catalog;
  catalog.accepted = side.accepted;
  // Appending keeps the order of the row within each list, which lets a row place a wildcard
  // before or after the narrower entry it covers.
  for (const Entry &e : side.entries) catalog.lists[e.list].push_back(e.record);
  catalog.scales = side.scales;
  return catalog;
}

// One line per finding: the kind, the list and the app's reach before and after, or the entry.
std::vector<std::string> render(const CatalogDiff &diff, bool effect) {
  using namespace zangt::tool;
  // Indexed by the numeric value of EntryEdit's kind, so the words must stay in the order of that
  // enum. "shadowed" is for an entry present on both sides that another entry already covers: two
  // equal entries before and after give one such line.
  static const char *const kEdits[] = {"added", "removed", "shadowed"};
  std::vector<std::string> lines;
  // The two halves of a diff are rendered separately, so a row fails if an edit without effect
  // slips in among the findings, or the reverse.
  if (!effect) {
    for (const EntryEdit &e : diff.silent) {
      lines.push_back(std::string(kEdits[static_cast<int>(e.kind)]) + " " + std::to_string(e.list) +
                      " " + entryText(e.list, e.entry));
    }
    return lines;
  }
  for (const AppChange &c : diff.apps) {
    lines.push_back(std::string(changeWord(c.kind)) + " " + std::to_string(c.list) + " " +
                    c.package + ": " + reachText(c.list, c.before, 3) + " -> " +
                    reachText(c.list, c.after, 3));
  }
  for (const ScaleChange &s : diff.scales) {
    // The line comes from the value after the change. When the scale is gone there is no such line
    // and the text ends in @0, as in "0.5 -> none @0".
    lines.push_back("scale " + s.activity + " " + scaleName(s.type) + " " + scaleText(s.before) +
                    " -> " + scaleText(s.after) + " @" + std::to_string(s.after.line));
  }
  return lines;
}

struct DiffRow {
  const char *name;
  Side before, after;
  // Compared as whole vectors, so the order of the lines is part of the expectation. App changes
  // come before scale changes.
  std::vector<std::string> findings;  // what the system process sees
  // Edits that leave the answers as they were, such as dropping version '412' while the wildcard
  // entry stays. An edit already told by a finding is not repeated here: widening '412' to any
  // version leaves this empty.
  std::vector<std::string> silent;    // shown only with --all
  // Counts effects alone, so a row with nothing but silent edits still expects zeros. Scales count
  // per activity and type: one activity that loses window and gains transition makes 2.
  const char *summary;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of DiffRow.
// Without it a failure would dump the bytes of the struct.
void PrintTo(const DiffRow &row, std::ostream *os) { *os << row.name; }

class catalog_diff : public ::testing::TestWithParam<DiffRow> {};

TEST_P(catalog_diff, Diff_Findings) {
  const DiffRow &row = GetParam();
  CatalogDiff diff = zangt::tool::diffCatalogs(build(row.before), build(row.after));
  EXPECT_EQ(render(diff, true), row.findings);
  EXPECT_EQ(render(diff, false), row.silent);
  EXPECT_EQ(zangt::tool::summaryLine(zangt::tool::countChanges(diff)), row.summary);
  // A change between accepted and rejected counts as visible even if no app or scale differs.
  // Silent edits do not count.
  EXPECT_EQ(zangt::tool::callerSeesChange(diff),
            !row.findings.empty() || row.before.accepted != row.after.accepted);
}

const ListEntry kRacer{"racer", kAny, kAny, 3};
const ListEntry kRacer412{"racer", kAny, "412", 3};
const ListEntry kRacerMain{"racer", "Main", kAny, 4};
const ListEntry kBlocks{"blocks", kAny, kAny, 5};
const ListEntry kKartRace{"kart", "Race", kAny, 4};
const ListEntry kKartRace77{"kart", "Race", "77", 4};
// Chosen to fit on its own but not as part of a full caller string: 1020 characters, "/A", another
// "/" and at least one version character make 1024, one more than the 1023 that
// LongestPackageThatFits still reaches.
const std::string kLong(1020, 'p');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    catalog_diff, catalog_diff,
    ::testing::Values(
        DiffRow{"Identical", {{{1, kRacer}, {2, kBlocks}}}, {{{1, kRacer}, {2, kBlocks}}},
                {}, {}, "0 apps change; 0 scales change"},
        DiffRow{"Add", {}, {{{1, kRacer}, {1, kBlocks}}},
                {"gained 1 racer: not listed -> any activity",
                 "gained 1 blocks: not listed -> any activity"}, {},
                "2 apps change: 2 gain the profile; 0 scales change"},
        DiffRow{"Remove", {{{2, kBlocks}, {4, kBlocks}}}, {{{4, kBlocks}}},
                {"lost 2 blocks: listed -> not listed"}, {},
                "1 app changes: 1 loses colocation; 0 scales change"},
        DiffRow{"Widen", {{{1, kRacer412}}}, {{{1, kRacer}}},
                {"changed 1 racer: any activity version '412' -> any activity"}, {},
                "1 app changes: 1 changes where it gets the profile; 0 scales change"},
        DiffRow{"Narrow", {{{0, kRacer}}}, {{{0, kRacerMain}}},
                {"changed 0 racer: any activity -> 'Main' (any version)"}, {},
                "1 app changes: 1 changes where it gets resolution override; 0 scales change"},
        // The app is judged by all its entries: a narrower one left behind keeps it listed.
        DiffRow{"NarrowingIsNotLosing", {{{1, kKartRace}, {1, {"kart", kAny, kAny, 5}}}},
                {{{1, kKartRace77}}}, {"changed 1 kart: any activity -> 'Race' version '77'"}, {},
                "1 app changes: 1 changes where it gets the profile; 0 scales change"},
        DiffRow{"WildcardRemovedUnderNarrowerEntry", {{{1, kRacer}, {1, kRacer412}}},
                {{{1, kRacer412}}}, {"changed 1 racer: any activity -> any activity version '412'"},
                {}, "1 app changes: 1 changes where it gets the profile; 0 scales change"},
        DiffRow{"LastEntryGoneLoses", {{{3, {"launcher", "Home", "", 7}}, {3, {"launcher", "View", "", 8}}}},
                {{{3, {"launcher", "", "", 7}}}}, {"lost 3 launcher: 'Home', 'View' -> not listed"}, {},
                "1 app changes: 1 loses catalog scales; 0 scales change"},
        DiffRow{"EntriesOfOneAppAddUp", {{{1, {"g", "A", kAny, 1}}, {1, {"g", kAny, "2", 2}}}},
                {{{1, {"g", kAny, "2", 1}}, {1, {"g", "A", "9", 2}}, {1, {"g", "A", kAny, 3}}}},
                {}, {"added 1 'g'/'A'/'9'"}, "0 apps change; 0 scales change"},
        // A duplicate, an entry inside a wildcard one, empty texts and texts no sent token
        // equals: a "/" inside, more than the system process's copy holds.
        DiffRow{"EntriesNoCallerStringReachesAreSilent",
                {{{1, kRacer}, {1, kRacer412}, {4, kBlocks}, {4, kBlocks}, {2, {"", kAny, kAny, 9}}}},
                {{{1, kRacer}, {1, kRacerMain}, {1, {"racer", "", kAny, 6}}, {4, kBlocks},
                  {1, {"m", "a/b", kAny, 7}}, {1, {"n", kAny, "", 8}}, {1, {kLong, "A", kAny, 9}},
                  {3, {"o", "", "", 10}}}},
                {}, {"removed 1 'racer'/*/'412'", "added 1 'racer'/'Main'/*", "added 1 'racer'/''/*",
                     "added 1 'm'/'a/b'/*", "added 1 'n'/*/''", "added 1 '" + kLong + "'/'A'/*",
                     "removed 2 ''", "added 3 'o'/''", "removed 4 'blocks'"},
                "0 apps change; 0 scales change"},
        DiffRow{"LongestPackageThatFits", {}, {{{2, {std::string(1023, 'p'), "", "", 1}}}},
                {"gained 2 " + std::string(1023, 'p') + ": not listed -> listed"}, {},
                "1 app changes: 1 gains colocation; 0 scales change"},
        DiffRow{"FieldsTheListDoesNotCompare", {{{4, {"net", "", "", 1}}}},
                {{{4, {"net", "A", kAny, 1}}}}, {}, {}, "0 apps change; 0 scales change"},
        DiffRow{"ShadowedInBothOnlyWithAll", {{{4, kBlocks}, {4, kBlocks}}},
                {{{4, kBlocks}, {4, kBlocks}}}, {}, {"shadowed 4 'blocks'"},
                "0 apps change; 0 scales change"},
        // Same values in another order, and a text that reads as the same number.
        DiffRow{"ScaleReorderWithoutEffect",
                {{}, {{"Home", {"0.5", kAny, kAny}, 3}, {"View", {"1", kAny, kAny}, 4}}},
                {{}, {{"View", {"1", kAny, kAny}, 3}, {"Home", {"0.50", kAny, kAny}, 4}}},
                {}, {}, "0 apps change; 0 scales change"},
        DiffRow{"ScaleReorderChangesTheWinner",
                {{}, {{"Home", {"0.5", kAny, "2"}, 3}, {"Home", {"1", kAny, kAny}, 4}}},
                {{}, {{"Home", {"1", kAny, kAny}, 3}, {"Home", {"0.5", kAny, "2"}, 4}}},
                {"scale Home window 1 -> 0.5 @4"}, {}, "0 apps change; 1 scale changes"},
        DiffRow{"ScaleGoneAndNew",
                {{}, {{"Home", {"0.5", kAny, kAny}, 3}}},
                {{}, {{"Home", {kAny, "2", kAny}, 3}}},
                {"scale Home window 0.5 -> none @0", "scale Home transition none -> 2 @3"}, {},
                "0 apps change; 2 scales change"},
        // The system process never sends an empty activity, nor one with a "/" in it; -1 is what it
        // gets for no value; NaN stays NaN.
        DiffRow{"ScalesNoCallerGetsDifferently",
                {{}, {{"Home", {"nan", kAny, kAny}, 3}, {"View", {kAny, kAny, "-1"}, 4}}},
                {{}, {{"", {"2", kAny, kAny}, 3}, {"a/b", {"2", kAny, kAny}, 4},
                      {"Home", {"NaN", kAny, kAny}, 5}}},
                {}, {}, "0 apps change; 0 scales change"},
        DiffRow{"ScaleToNotANumber", {{}, {{"Home", {"1", kAny, kAny}, 3}}},
                {{}, {{"Home", {"nan", kAny, "inf", }, 3}}},
                {"scale Home window 1 -> nan @3", "scale Home animator none -> inf @3"}, {},
                "0 apps change; 2 scales change"},
        DiffRow{"RejectedNewLosesEverything",
                {{{1, kRacer}, {3, {"launcher", "Home", "", 7}}}, {{"Home", {"0.5", kAny, kAny}, 7}}},
                {{}, {}, false},
                {"lost 1 racer: any activity -> not listed", "lost 3 launcher: 'Home' -> not listed",
                 "scale Home window 0.5 -> none @0"},
                {}, "2 apps change: 1 loses the profile, 1 loses catalog scales; 1 scale changes"},
        DiffRow{"BothRejected", {{}, {}, false}, {{}, {}, false}, {}, {},
                "0 apps change; 0 scales change"}));
// clang-format on

}  // namespace

namespace {

// An app with more entries than a short scan holds: its patterns are hashed, with the same
// answers. One activity renamed is one pattern out and one in; a duplicate dropped is silent.
TEST(catalog_diff_large, Diff_AnAppWithManyEntries) {
  using zangt::tool::AppChange;
  auto big = [](int activities, const std::string &renamed, bool duplicate) {
    Side side;
    for (int i = 0; i < activities; ++i) {
      std::string activity = i == 7 && !renamed.empty() ? renamed : "A" + std::to_string(i);
      side.entries.push_back({0, {"big", activity, kAny, 3 + i}});
    }
    if (duplicate) side.entries.push_back({0, {"big", "A1", kAny, 3 + activities}});
    return side;
  };
  // 3 stays within the short scan and 40 goes to the hashed patterns.
  for (int activities : {3, 40}) {
    SCOPED_TRACE(activities);
    CatalogDiff renamed = zangt::tool::diffCatalogs(build(big(activities, "", true)),
                                                    build(big(activities, "Z7", true)));
    // With 3 activities index 7 does not exist, so both sides are equal and the other branch
    // expects no change at all.
    if (activities > 7) {
      ASSERT_EQ(renamed.apps.size(), 1u);
      const AppChange &change = renamed.apps[0];
      // The duplicate A1 is on both sides here, yet the reach holds 40 patterns and not 41: equal
      // entries fold into one.
      EXPECT_EQ(change.before.size(), static_cast<size_t>(activities));
      ASSERT_EQ(change.removed.size(), 1u);
      ASSERT_EQ(change.added.size(), 1u);
      EXPECT_EQ(change.removed[0].activity, Field("A7"));
      EXPECT_EQ(change.added[0].activity, Field("Z7"));
      EXPECT_EQ(change.added[0].line, 10);
    } else {
      EXPECT_TRUE(renamed.apps.empty());
    }
    CatalogDiff dropped = zangt::tool::diffCatalogs(build(big(activities, "", true)),
                                                    build(big(activities, "", false)));
    // The first A1 still answers for the app, so losing the second changes nothing a caller gets.
    // It must still turn up among the silent edits, as "removed" and not "shadowed", because the
    // new side no longer has it.
    EXPECT_TRUE(dropped.apps.empty());
    EXPECT_EQ(render(dropped, false),
              std::vector<std::string>{
                  "removed 0 " + zangt::tool::entryText(0, {"big", "A1", kAny, 3 + activities})});
  }
}

}  // namespace
