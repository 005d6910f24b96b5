// The comparison behind zan-gt diff, in-process on catalogs written as the library holds them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff/catalog_diff.h"

namespace {

using zangt::tool::CatalogDiff;
using zangt::tool::ChangeKind;
using zangt::tool::Field;
using zangt::tool::LibraryCatalog;
using zangt::tool::ListEntry;
using zangt::tool::ScaleRecord;

const Field kAny;

struct Entry {
  WhiteListId list;
  ListEntry record;
};

struct Side {
  std::vector<Entry> entries;
  std::vector<ScaleRecord> scales;
  bool accepted;
  Side(std::vector<Entry> e = {}, std::vector<ScaleRecord> s = {}, bool a = true)
      : entries(std::move(e)), scales(std::move(s)), accepted(a) {}
};

LibraryCatalog build(const Side &side) {
  LibraryCatalog catalog;
  catalog.accepted = side.accepted;
  for (const Entry &e : side.entries) catalog.lists[e.list].push_back(e.record);
  catalog.scales = side.scales;
  return catalog;
}

// One line per finding: the kind, the list and the entry or the change.
std::vector<std::string> render(const CatalogDiff &diff, bool effect) {
  static const char *const kKinds[] = {"added", "removed", "changed", "shadowed"};
  std::vector<std::string> lines;
  for (const auto &c : diff.entries) {
    if (c.effect != effect) continue;
    std::string text =
        c.kind == ChangeKind::Changed
            ? c.after.package + ": " + zangt::tool::changeText(c.list, c.before, c.after)
            : zangt::tool::entryText(c.list, c.kind == ChangeKind::Removed ? c.before : c.after);
    lines.push_back(std::string(kKinds[static_cast<int>(c.kind)]) + " " + std::to_string(c.list) +
                    " " + text);
  }
  if (!effect) return lines;
  for (const auto &s : diff.scales) {
    lines.push_back("scale " + s.activity + " " + zangt::tool::scaleName(s.type) + " " +
                    zangt::tool::scaleText(s.before) + " -> " + zangt::tool::scaleText(s.after) +
                    " @" + std::to_string(s.after.line));
  }
  return lines;
}

struct DiffRow {
  const char *name;
  Side before, after;
  std::vector<std::string> findings;  // what the host sees
  std::vector<std::string> silent;    // shown only with --all
  const char *summary;
};

void PrintTo(const DiffRow &row, std::ostream *os) { *os << row.name; }

class catalog_diff : public ::testing::TestWithParam<DiffRow> {};

TEST_P(catalog_diff, Diff_Findings) {
  const DiffRow &row = GetParam();
  CatalogDiff diff = zangt::tool::diffCatalogs(build(row.before), build(row.after));
  EXPECT_EQ(render(diff, true), row.findings);
  EXPECT_EQ(render(diff, false), row.silent);
  EXPECT_EQ(zangt::tool::summaryLine(diff), row.summary);
  EXPECT_EQ(zangt::tool::hostSeesChange(diff),
            !row.findings.empty() || row.before.accepted != row.after.accepted);
}

const ListEntry kRacer{"racer", kAny, kAny, 3};
const ListEntry kRacer412{"racer", kAny, "412", 3};
const ListEntry kRacerMain{"racer", "Main", kAny, 4};
const ListEntry kBlocks{"blocks", kAny, kAny, 5};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    catalog_diff, catalog_diff,
    ::testing::Values(
        DiffRow{"Identical", {{{1, kRacer}, {2, kBlocks}}}, {{{1, kRacer}, {2, kBlocks}}},
                {}, {}, "0 apps change; 0 scales change"},
        DiffRow{"Add", {}, {{{1, kRacer}, {1, kBlocks}}},
                {"added 1 racer/*/*", "added 1 blocks/*/*"}, {},
                "2 apps change: 2 gain the profile; 0 scales change"},
        DiffRow{"Remove", {{{2, kBlocks}, {4, kBlocks}}}, {{{4, kBlocks}}},
                {"removed 2 blocks"}, {}, "1 app changes: 1 loses colocation; 0 scales change"},
        DiffRow{"WidenIsOneChange", {{{1, kRacer412}}}, {{{1, kRacer}}},
                {"changed 1 racer: VersionCode 412 -> any version"}, {},
                "1 app changes: 1 changes where it gets the profile; 0 scales change"},
        DiffRow{"NarrowIsOneChange", {{{0, kRacer}}}, {{{0, kRacerMain}}},
                {"changed 0 racer: any activity -> ActivityName Main"}, {},
                "1 app changes: 1 changes where it gets resolution override; 0 scales change"},
        DiffRow{"DroppedList", {{{2, kRacer}, {2, kBlocks}, {4, kRacer}}}, {{{4, kRacer}}},
                {"removed 2 racer", "removed 2 blocks"}, {},
                "2 apps change: 2 lose colocation; 0 scales change"},
        // A duplicate, an entry inside a wildcard one, an empty text that never matches.
        DiffRow{"ShadowedAddsAndRemovesAreSilent",
                {{{1, kRacer}, {1, kRacer412}, {4, kBlocks}, {4, kBlocks}}},
                {{{1, kRacer}, {1, kRacerMain}, {1, {"racer", "", kAny, 6}}, {4, kBlocks}}},
                {}, {"changed 1 racer: any activity -> ActivityName Main; VersionCode 412 -> any version",
                     "added 1 racer/\"\"/*", "removed 4 blocks"},
                "0 apps change; 0 scales change"},
        DiffRow{"ShadowedInBothOnlyWithAll", {{{4, kBlocks}, {4, kBlocks}}},
                {{{4, kBlocks}, {4, kBlocks}}}, {}, {"shadowed 4 blocks"},
                "0 apps change; 0 scales change"},
        DiffRow{"WildcardRemovedUnderNarrowerEntry", {{{1, kRacer}, {1, kRacer412}}},
                {{{1, kRacer412}}}, {"removed 1 racer/*/*"}, {},
                "1 app changes: 1 loses the profile; 0 scales change"},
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
        DiffRow{"RejectedNewLosesEverything",
                {{{1, kRacer}, {3, {"launcher", "Home", "", 7}}}, {{"Home", {"0.5", kAny, kAny}, 7}}},
                {{}, {}, false},
                {"removed 1 racer/*/*", "removed 3 launcher/Home", "scale Home window 0.5 -> none @0"},
                {}, "2 apps change: 1 loses the profile, 1 loses catalog scales; 1 scale changes"},
        DiffRow{"BothRejected", {{}, {}, false}, {{}, {}, false}, {}, {},
                "0 apps change; 0 scales change"}));
// clang-format on

}  // namespace
