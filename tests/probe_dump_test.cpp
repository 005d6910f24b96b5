// The dump reader: the library's record lines read back field by field, where the text alone
// is ambiguous too.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog_dump.h"
#include "probe/library_dump.h"

namespace {

using zangt::dump::kEntryFormat;
using zangt::dump::kScaleFormat;
using zangt::tool::DumpFields;
using zangt::tool::DumpReader;
using zangt::tool::Field;
using zangt::tool::printedRecord;
using zangt::tool::readDumpRecord;
using zangt::tool::RecordCandidates;

// An absent attribute, as opposed to the text "NULL". Both print as NULL in a record line, so the
// rows below keep the two apart.
const Field kNull;
// Long enough to show that neither the reader nor the printer cuts a value short; gtest would also
// print it in full without the PrintTo below.
const std::string kLong(100000, 'x');

// One record line and how it must read back. The text alone can't always settle the fields, so a
// row may also give candidates, and rows that share a line but differ in candidates show what
// these decide.
struct DumpRow {
  const char *name;
  // kEntryFormat gives three fields, kScaleFormat four; a line of one format must not read as the
  // other.
  const char *format;
  std::string line;
  // A candidate counts only if it prints as exactly this line. {"p", "NULL", "1"} prints a version
  // of 1, so a line ending in VersionCode 2 ignores it and its NULL reads as null. When empty, the
  // text alone decides.
  RecordCandidates candidates;       // the tool's own reading of the entry
  // nullopt says the line is no record of this format, which differs from a record whose fields
  // are all empty or null.
  std::optional<DumpFields> fields;  // what the reader returns
};

// gtest finds this through the argument's namespace, so it must stay beside DumpRow.
void PrintTo(const DumpRow &row, std::ostream *os) { *os << row.name; }

class probe_dump : public ::testing::TestWithParam<DumpRow> {};

TEST_P(probe_dump, ReadsTheRecord) {
  const DumpRow &row = GetParam();
  // Comparing the optionals whole checks refusal, field count and null against text in one step.
  EXPECT_EQ(readDumpRecord(row.line, row.format, row.candidates), row.fields);
}

// Without candidates a value ends at the next field's first label: in "ActivityName b VersionCode
// c VersionCode 1" the activity is "b" and the version takes all the rest, "c VersionCode 1". Row
// names become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    probe, probe_dump,
    ::testing::Values(
        DumpRow{"NullFieldsWithoutCandidates",
                kEntryFormat,
                "PackageName p ActivityName NULL VersionCode NULL",
                {},
                DumpFields{"p", kNull, kNull}},
        DumpRow{"NullTextTheEntryHolds",
                kEntryFormat,
                "PackageName p ActivityName NULL VersionCode NULL",
                {{"p", "NULL", kNull}},
                DumpFields{"p", "NULL", kNull}},
        DumpRow{"LabelInsideAValue",
                kEntryFormat,
                "PackageName com.space ActivityName com.space ActivityName x VersionCode NULL",
                {{"com.space", "com.space ActivityName x", kNull}},
                DumpFields{"com.space", "com.space ActivityName x", kNull}},
        DumpRow{"LabelInsideThePackage",
                kEntryFormat,
                "PackageName a ActivityName b ActivityName c VersionCode 1",
                {{"a ActivityName b", "c", "1"}},
                DumpFields{"a ActivityName b", "c", "1"}},
        DumpRow{"LabelInsideAValueWithoutCandidates",
                kEntryFormat,
                "PackageName a ActivityName b VersionCode c VersionCode 1",
                {},
                DumpFields{"a", "b", "c VersionCode 1"}},
        DumpRow{"BlanksTabsNewlines",
                kEntryFormat,
                "PackageName  p  ActivityName a\tb VersionCode 1\n2\n",
                {{" p ", "a\tb", "1\n2\n"}},
                DumpFields{" p ", "a\tb", "1\n2\n"}},
        DumpRow{"NewlinesWithoutCandidates",
                kEntryFormat,
                "PackageName p ActivityName a\nb VersionCode \n",
                {},
                DumpFields{"p", "a\nb", "\n"}},
        DumpRow{"EmptyValues",
                kEntryFormat,
                "PackageName  ActivityName  VersionCode ",
                {},
                DumpFields{"", "", ""}},
        DumpRow{"LongValue",
                kEntryFormat,
                "PackageName p ActivityName " + kLong + " VersionCode 1",
                {},
                DumpFields{"p", kLong, "1"}},
        DumpRow{"NotUtf8",
                kEntryFormat,
                "PackageName \xff\xfe ActivityName \xc3 VersionCode \x80",
                {{"\xff\xfe", "\xc3", "\x80"}},
                DumpFields{"\xff\xfe", "\xc3", "\x80"}},
        DumpRow{"CandidateOfAnotherEntryIsIgnored",
                kEntryFormat,
                "PackageName p ActivityName NULL VersionCode 2",
                {{"p", "NULL", "1"}},
                DumpFields{"p", kNull, "2"}},
        DumpRow{"SecondCandidateMatches",
                kEntryFormat,
                "PackageName p ActivityName NULL VersionCode 1",
                {{"p", kNull, "2"}, {"p", "NULL", "1"}},
                DumpFields{"p", "NULL", "1"}},
        DumpRow{"ScaleWithLabelInActivity",
                kScaleFormat,
                "ActivityName a WindowAnimationScale b WindowAnimationScale 1 "
                "TransitionAnimationScale NULL AnimatorDurationScale NULL",
                {{"a WindowAnimationScale b", "1", kNull, "NULL"}},
                DumpFields{"a WindowAnimationScale b", "1", kNull, "NULL"}},
        DumpRow{"ScaleNulls",
                kScaleFormat,
                "ActivityName NULL WindowAnimationScale 0.5 TransitionAnimationScale NULL "
                "AnimatorDurationScale -1",
                {},
                DumpFields{kNull, "0.5", kNull, "-1"}},
        DumpRow{"OtherLine",
                kEntryFormat,
                "Freeing up mem associated with animScale",
                {},
                std::nullopt},
        DumpRow{"ScaleLineIsNoEntry",
                kEntryFormat,
                "ActivityName a WindowAnimationScale 1 TransitionAnimationScale 1 "
                "AnimatorDurationScale 1",
                {},
                std::nullopt},
        DumpRow{"LabelMissing", kEntryFormat, "PackageName p ActivityName a", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<DumpRow> &info) { return std::string(info.param.name); });

// What the reader takes for a candidate is what the library prints for it.
TEST(probe_dump_print, PrintsAsTheLibrary) {
  // A null prints as NULL and an empty value as nothing, which leaves the blank after VersionCode
  // at the end of the line.
  EXPECT_EQ(printedRecord(kEntryFormat, {"p", kNull, ""}),
            "PackageName p ActivityName NULL VersionCode ");
  // The text "NULL" survives the round trip only because the same fields are passed as the
  // candidate; from the line alone it would read as null.
  for (const DumpFields &fields : {DumpFields{"a b", "NULL", "\n"}, DumpFields{"", kNull, kLong}}) {
    EXPECT_EQ(readDumpRecord(printedRecord(kEntryFormat, fields), kEntryFormat, {fields}), fields);
  }
}

// The reader carries the current heading from one line to the next, so the order of the lines
// decides where each record lands.
TEST(probe_dump_lists, HeadingsSortRecordsIntoLists) {
  zangt::tool::DumpHints hints;
  // Only g has a hint, so the same printed NULL reads as text for g and as null for h.
  hints.lists[kGameTriggerApps] = {{{"g", "NULL", kNull}}};
  DumpReader reader;
  // The first line comes before any heading.
  for (const char *line :
       {"PackageName early ActivityName NULL VersionCode NULL", "ResolutionOverrideApps",
        "GameTriggerApps", "PackageName g ActivityName NULL VersionCode NULL",
        "PackageName h ActivityName NULL VersionCode 3", "GameColocateApps",
        "PackageName c ActivityName  VersionCode ", "AnimTriggerApps", "NetTriggerApps",
        "AnimScalesApps",
        "ActivityName a WindowAnimationScale 1 TransitionAnimationScale NULL "
        "AnimatorDurationScale 2"})
    reader.read(line, hints);
  const zangt::tool::DumpedRecords &records = reader.records;
  // This heading is followed at once by another, so the list stays empty; the early record must
  // not turn up here either.
  EXPECT_TRUE(records.lists[kResolutionOverrideApps].empty());
  // ASSERT, not EXPECT, because the lines below index into the list.
  ASSERT_EQ(records.lists[kGameTriggerApps].size(), 2u);
  EXPECT_EQ(records.lists[kGameTriggerApps][0].activity, Field("NULL"));
  EXPECT_EQ(records.lists[kGameTriggerApps][1].activity, kNull);
  EXPECT_EQ(records.lists[kGameTriggerApps][1].version, Field("3"));
  ASSERT_EQ(records.lists[kGameColocateApps].size(), 1u);
  // Two blanks in a row after ActivityName mean an empty value, not a null one.
  EXPECT_EQ(records.lists[kGameColocateApps][0].activity, Field(""));
  ASSERT_EQ(records.scales.size(), 1u);
  EXPECT_EQ(records.scales[0].activity, Field("a"));
  // The scales keep the line's order, window, transition, animator, so index 1 is the transition
  // scale printed as NULL.
  EXPECT_EQ(records.scales[0].scales[1], kNull);
  EXPECT_EQ(records.scales[0].scales[2], Field("2"));
}

}  // namespace
