// The catalog loader and release: what a file turns into, who owns which string, and what a
// rejected file leaves behind.
#include "catalog/catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "common/log.h"
#include "sim/log_capture.h"
#include "testing/catalog_fixture.h"
#include "testing/catalog_texts.h"
#include "zan_gt.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zangt::AnimInfo;
using zangt::GameInfo;
using zangt::kEmptyPlaceholder;
using zangt::sim::capturedLog;
using zangt::sim::clearLog;
using zangt::sim::loggedTexts;
using zangt::sim::LogLine;
using zangt::testing::CatalogFixture;
using zangt::testing::kReleaseLines;

namespace zangt::sim {
// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to sit in the
// namespace of LogLine. Placed in the anonymous namespace below, it would be missed and failures
// would not print in this form.
void PrintTo(const LogLine &line, std::ostream *out) {
  *out << line.priority << " " << line.tag << " \"" << line.text << "\"";
}
}  // namespace zangt::sim

namespace {

// Priorities the assertions expect: parse progress at 4, rejected files and release at 3.
constexpr int kInfo = 4;
constexpr int kDebug = 3;
constexpr const char *kTag = zangt::kLogTag;

// Null, the shared placeholder and an owned empty text must stay apart, so each prints apart.
std::string field(const xmlChar *text) {
  // The order of the tests matters: null is ruled out before the text is read, and the placeholder
  // is recognised by its address, not its content. An owned empty attribute therefore prints as ''
  // even if the placeholder's text looks the same.
  if (!text) return "null";
  if (text == kEmptyPlaceholder) return "placeholder";
  return "'" + std::string(reinterpret_cast<const char *>(text)) + "'";
}

// The six lists as text: the five catalog lists by id, then AnimScalesApps.
using Snapshot = std::array<std::vector<std::string>, 6>;

// Copies the library's lists into plain strings, so a snapshot stays comparable after the lists
// are released or reloaded. Record order is kept, which makes a comparison sensitive to order and
// duplicates.
Snapshot snapshot() {
  Snapshot lists;
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    for (const GameInfo &r : zangt::catalogList(id)) {
      // Package, activity, version, in that order and parted by spaces. A record with only package
      // P1 in GameTriggerApps reads 'P1' null null.
      lists[id].push_back(field(r.PackageName) + " " + field(r.ActivityName) + " " +
                          field(r.VersionCode));
    }
  }
  // Slot 5 is free for the scales only while the list ids run from 0 to 4; another list id would
  // collide with it and need a larger Snapshot.
  for (const AnimInfo &r : zangt::animScalesApps()) {
    lists[5].push_back(field(r.ActivityName) + " " + field(r.WindowAnimationScale) + " " +
                       field(r.TransitionAnimationScale) + " " + field(r.AnimatorDurationScale));
  }
  return lists;
}

// Value-initialised: six empty vectors, the state expected before a first load and after a
// release.
const Snapshot kEmpty{};

// Gives each text the info priority and the library's tag. Compared with the whole captured log,
// the result also fixes the order of the lines and rules out extra ones.
std::vector<LogLine> infoLines(const std::vector<std::string> &texts) {
  std::vector<LogLine> lines;
  for (const std::string &text : texts) lines.push_back({kInfo, kTag, text});
  return lines;
}

// One document for several cases: a list that appears twice, an entry without a package, a comment
// between lists, an element that names no known list, and a scale attribute.
const char kExampleCatalog[] = R"(<?xml version="1.0" encoding="utf-8"?>
<AppCatalog>
  <GameTriggerApps>
    <AppAttributes PackageName="P1" ActivityName="A1" VersionCode="V1"/>
    <AppAttributes ActivityName="A2"/>
  </GameTriggerApps>
  <!-- colocation follows -->
  <GameColocateApps>
    <AppAttributes PackageName="P3" ActivityName="A3" VersionCode="V3"/>
  </GameColocateApps>
  <AnimTriggerApps>
    <AppAttributes PackageName="P4" ActivityName="A4" VersionCode="V4" WindowAnimationScale="0.5"/>
  </AnimTriggerApps>
  <OtherApps>
    <AppAttributes PackageName="P5"/>
  </OtherApps>
  <GameTriggerApps>
    <AppAttributes PackageName="P1"/>
  </GameTriggerApps>
</AppCatalog>
)";

// By list id, scales last. The second GameTriggerApps element appends to the first one's records,
// the entry with only A2 is dropped for want of a package, and P5 goes nowhere because OtherApps
// is no list. P3 had an activity and a version, but GameColocateApps keeps neither, so both read
// placeholder; a scale that was not given reads null.
const Snapshot kExampleLists{{
    {},
    {"'P1' 'A1' 'V1'", "'P1' null null"},
    {"'P3' placeholder placeholder"},
    {"'P4' 'A4' placeholder"},
    {},
    {"'A4' '0.5' null null"},
}};

// Base fixture for the loader tests, with debug logging switched on because many of them compare
// the exact log. Tests of the silent mode switch it off again themselves.
class catalog : public CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    zangt::setDebugLogEnabled(true);
  }
};

TEST_F(catalog, Parse_Example) {
  root.writeCatalog(kExampleCatalog);
  EXPECT_EQ(parseWhiteListedAppsXml(), 0);

  // Lines follow document order. A2 is logged although it is not stored, and P3 is logged with the
  // values the list then discards. OtherApps gets its heading but no entry lines, and only
  // AnimTriggerApps adds a scales line.
  EXPECT_EQ(capturedLog(),
            infoLines({
                "Parsing the whitelist of GameTriggerApps",
                "Identified pname P1 aname A1 vcode V1 in GameTriggerApps whitelist",
                "Identified pname NULL aname A2 vcode NULL in GameTriggerApps whitelist",
                "Parsing the whitelist of GameColocateApps",
                "Identified pname P3 aname A3 vcode V3 in GameColocateApps whitelist",
                "Parsing the whitelist of AnimTriggerApps",
                "Identified pname P4 aname A4 vcode V4 in AnimTriggerApps whitelist",
                "Identified wanimscale 0.5 tanimscale NULL aanimscale NULL in AnimTriggerApps "
                "whitelist",
                "Parsing the whitelist of OtherApps",
                "Parsing the whitelist of GameTriggerApps",
                "Identified pname P1 aname NULL vcode NULL in GameTriggerApps whitelist",
            }));
  EXPECT_EQ(snapshot(), kExampleLists);
}

TEST_F(catalog, Parse_SwitchOffBuildsTheSameListsSilently) {
  zangt::setDebugLogEnabled(false);
  root.writeCatalog(kExampleCatalog);
  EXPECT_EQ(parseWhiteListedAppsXml(), 0);
  EXPECT_EQ(snapshot(), kExampleLists);
  zangt::freeWhiteListedApps();
  EXPECT_EQ(snapshot(), kEmpty);
  // Checked once at the end, so it covers both the parse and the release.
  EXPECT_THAT(capturedLog(), IsEmpty());
}

// The AnimTriggerApps record does not own its activity: the AnimInfo partner does, so one
// string is released once however the two lists are emptied.
TEST_F(catalog, Parse_AnimTriggerRecordSharesActivityWithItsPartner) {
  load(R"(<AppCatalog><AnimTriggerApps>
      <AppAttributes PackageName="P1" ActivityName="A1" WindowAnimationScale="1"/>
      <AppAttributes PackageName="P2"/>
      <AppAttributes PackageName="P3" ActivityName="A3"/>
    </AnimTriggerApps></AppCatalog>)");
  const auto &records = zangt::catalogList(kAnimTriggerApps);
  const auto &scales = zangt::animScalesApps();
  ASSERT_EQ(records.size(), 3u);
  ASSERT_EQ(scales.size(), 3u);
  // These are pointer comparisons: equal text in two copies would fail. Pairing by index works
  // because each stored entry adds to both lists, even P2, which has neither activity nor scale.
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].ActivityName, scales[i].ActivityName) << "record " << i;
  }
  // Without these two checks the loop would also pass if each activity had been lost, since null
  // equals null.
  EXPECT_NE(records[0].ActivityName, nullptr);
  EXPECT_EQ(records[1].ActivityName, nullptr);
}

TEST_F(catalog, Parse_AttributeValuesAsWritten) {
  load(R"(<AppCatalog>
    <ResolutionOverrideApps>
      <AppAttributes PackageName="" ActivityName="" VersionCode=""/>
      <AppAttributes PackageName="R1" ActivityName="A1" VersionCode="007"/>
      <AppAttributes PackageName="R1" ActivityName="A1" VersionCode="007"/>
      <AppAttributes PackageName="R&amp;D" ActivityName=" Spaced " Unknown="x"/>
    </ResolutionOverrideApps>
    <GameColocateApps>
      <AppAttributes PackageName="C1" ActivityName="A" VersionCode="V" WindowAnimationScale="1"/>
    </GameColocateApps>
    <NetTriggerApps>
      <AppAttributes PackageName="N1" ActivityName="A" VersionCode="V"/>
    </NetTriggerApps>
    <AnimTriggerApps>
      <AppAttributes PackageName="T1" VersionCode="V"/>
      <AppAttributes ActivityName="Skipped" WindowAnimationScale="9"/>
      <AppAttributes PackageName="T2" ActivityName="A2" TransitionAnimationScale=" 1.5 "
                     AnimatorDurationScale="x"/>
    </AnimTriggerApps>
  </AppCatalog>)");

  // Values are kept as text: 007 keeps its zeros, spaces stay, and x is accepted as a scale. An
  // attribute written empty gives '', a missing one null. The duplicate R1 is stored twice, &amp;
  // arrives decoded, and the unknown attribute is ignored. T1 still gets a scales row of four
  // nulls, while the entry with no package adds to neither list.
  Snapshot expected{{
      {"'' '' ''", "'R1' 'A1' '007'", "'R1' 'A1' '007'", "'R&D' ' Spaced ' null"},
      {},
      {"'C1' placeholder placeholder"},
      {"'T1' null placeholder", "'T2' 'A2' placeholder"},
      {"'N1' placeholder placeholder"},
      {"null null null null", "'A2' null ' 1.5 ' 'x'"},
  }};
  EXPECT_EQ(snapshot(), expected);
}

TEST_F(catalog, Parse_EntriesThatStoreNothingStillLog) {
  root.writeCatalog(R"(<AppCatalog>
    <GameColocateApps>
      <AppAttributes PackageName="C1" ActivityName="A" VersionCode="V" WindowAnimationScale="1"/>
    </GameColocateApps>
    <AnimTriggerApps>
      <AppAttributes ActivityName="Skipped" WindowAnimationScale="9"/>
    </AnimTriggerApps>
  </AppCatalog>)");
  ASSERT_EQ(parseWhiteListedAppsXml(), 0);
  // Scales are read only in AnimTriggerApps; an entry without a package logs both its lines.
  EXPECT_EQ(capturedLog(),
            infoLines({
                "Parsing the whitelist of GameColocateApps",
                "Identified pname C1 aname A vcode V in GameColocateApps whitelist",
                "Parsing the whitelist of AnimTriggerApps",
                "Identified pname NULL aname Skipped vcode NULL in AnimTriggerApps whitelist",
                "Identified wanimscale 9 tanimscale NULL aanimscale NULL in AnimTriggerApps "
                "whitelist",
            }));
  // Both lists must stay empty: a scales row without its record would break the index pairing
  // between them.
  EXPECT_THAT(zangt::catalogList(kAnimTriggerApps), IsEmpty());
  EXPECT_THAT(zangt::animScalesApps(), IsEmpty());
}

TEST_F(catalog, Parse_IgnoresWhatIsNotAListOrAnEntry) {
  root.writeCatalog(R"(<AppCatalog>
    <AppAttributes PackageName="UnderRoot"/>
    <gametriggerapps><AppAttributes PackageName="LowerList"/></gametriggerapps>
    some text
    <GameTriggerApps>
      <Entry PackageName="OtherName"/>
      text <!-- a comment --> <?pi AppAttributes?>
      <AppAttributes PackageName="Outer"><AppAttributes PackageName="Nested"/></AppAttributes>
      <appattributes PackageName="LowerEntry"/>
      <AppAttributes packagename="LowerAttribute"/>
    </GameTriggerApps>
  </AppCatalog>)");
  ASSERT_EQ(parseWhiteListedAppsXml(), 0);
  // Any element directly under the root is announced as a list, even AppAttributes, but entries
  // are read only where the name matches a list exactly. Inside a list, only direct AppAttributes
  // children count, so Nested is skipped. The entry with the lower-case packagename is logged with
  // a NULL package and not stored.
  EXPECT_EQ(capturedLog(),
            infoLines({
                "Parsing the whitelist of AppAttributes",
                "Parsing the whitelist of gametriggerapps",
                "Parsing the whitelist of GameTriggerApps",
                "Identified pname Outer aname NULL vcode NULL in GameTriggerApps whitelist",
                "Identified pname NULL aname NULL vcode NULL in GameTriggerApps whitelist",
            }));
  Snapshot expected{};
  expected[kGameTriggerApps] = {"'Outer' null null"};
  EXPECT_EQ(snapshot(), expected);
}

TEST_F(catalog, Parse_RootWithoutChildrenEmptiesTheLists) {
  load(kExampleCatalog);
  // A bare root is a valid catalog with nothing in it, so it returns 0 and replaces the old lists.
  // That differs from a rejected file, which returns -1 and keeps them.
  root.writeCatalog("<AppCatalog/>");
  EXPECT_EQ(parseWhiteListedAppsXml(), 0);
  EXPECT_THAT(capturedLog(), IsEmpty());
  EXPECT_EQ(snapshot(), kEmpty);
}

// A reload replaces all six lists; scales left over from the first load would answer for
// entries that are gone.
TEST_F(catalog, Parse_ReloadReplacesAllSixLists) {
  // Uses activity A4 again, as the example does, with a different scale, so a leftover row would
  // compete for the same activity.
  const char second[] = R"(<AppCatalog>
    <AnimTriggerApps>
      <AppAttributes PackageName="Q4" ActivityName="A4" AnimatorDurationScale="3"/>
    </AnimTriggerApps>
    <NetTriggerApps><AppAttributes PackageName="Q5"/></NetTriggerApps>
  </AppCatalog>)";
  load(second);
  // The reference comes from loading into empty lists; the same catalog loaded over the example
  // must give an identical result.
  Snapshot fresh = snapshot();
  zangt::freeWhiteListedApps();

  load(kExampleCatalog);
  load(second);
  EXPECT_EQ(snapshot(), fresh);
  // Both catalogs hold one AnimTriggerApps entry, so appending instead of replacing would give 2
  // here.
  EXPECT_EQ(zangt::animScalesApps().size(), 1u);
}

TEST_F(catalog, Parse_AfterReleaseLoadsAsTheFirstTime) {
  load(kExampleCatalog);
  zangt::freeWhiteListedApps();
  load(kExampleCatalog);
  EXPECT_EQ(snapshot(), kExampleLists);
}

TEST_F(catalog, Parse_MissingFileIsSilentAndKeepsTheLists) {
  // Relies on the fixture starting without a catalog file.
  EXPECT_EQ(parseWhiteListedAppsXml(), -1);
  EXPECT_EQ(snapshot(), kEmpty);

  load(kExampleCatalog);
  root.removeCatalog();
  EXPECT_EQ(parseWhiteListedAppsXml(), -1);
  // A missing file logs nothing at all, unlike the rejected files below, which each log one debug
  // line.
  EXPECT_THAT(capturedLog(), IsEmpty());
  EXPECT_EQ(snapshot(), kExampleLists);
}

struct RejectedFile {
  const char *name;
  std::string content;  // written as the catalog; the directory case makes a folder instead
  const char *message;
};

// Names the case in failure output instead of dumping the struct's bytes.
void PrintTo(const RejectedFile &file, std::ostream *out) { *out << file.name; }

class catalog_rejected : public catalog, public ::testing::WithParamInterface<RejectedFile> {};

// A rejected file leaves a previous load's lists as they were, records and strings alike.
TEST_P(catalog_rejected, Parse_KeepsThePreviousLists) {
  load(kExampleCatalog);
  // Holds the address of the stored string, so the last check can tell an untouched record from
  // one rebuilt with equal text.
  const xmlChar *package = zangt::catalogList(kGameTriggerApps)[0].PackageName;

  const RejectedFile &file = GetParam();
  // A marker, not file content. The existing catalog has to go first, because mkdir fails on a
  // path that is taken.
  if (file.content == "<directory>") {
    root.removeCatalog();
    ASSERT_EQ(mkdir(root.catalogPath().c_str(), 0755), 0);
  } else {
    root.writeCatalog(file.content);
  }
  EXPECT_EQ(parseWhiteListedAppsXml(), -1);
  EXPECT_EQ(capturedLog(), (std::vector<LogLine>{{kDebug, kTag, file.message}}));
  EXPECT_EQ(snapshot(), kExampleLists);
  EXPECT_EQ(zangt::catalogList(kGameTriggerApps)[0].PackageName, package);
}

// The three messages tell how far loading got: no document at all, a document without a root
// element, or a root with another name.
constexpr const char kNotParsed[] = "Document not parsed successfully";
constexpr const char kNoRoot[] = "Empty document";
constexpr const char kWrongRoot[] = "document of the wrong type, root node != root";

// Blank or plain text still recovers to a document without a root, while a file of zero bytes
// gives no document. Binary passes its length of 4 explicitly, because its leading NUL would
// otherwise make the string empty and repeat EmptyFile. The names become test name suffixes, so
// they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    , catalog_rejected,
    ::testing::Values(
        RejectedFile{.name = "Directory", .content = "<directory>", .message = kNotParsed},
        RejectedFile{.name = "EmptyFile", .content = "", .message = kNotParsed},
        RejectedFile{.name = "BlankFile", .content = " \n\t\n", .message = kNoRoot},
        RejectedFile{.name = "PlainText", .content = "P1/A1/V1\n", .message = kNoRoot},
        RejectedFile{
            .name = "Binary", .content = std::string("\0\x01\xff\xfe", 4), .message = kNotParsed},
        RejectedFile{
            .name = "DeclarationOnly", .content = "<?xml version=\"1.0\"?>\n", .message = kNoRoot},
        RejectedFile{.name = "CommentOnly", .content = "<!-- AppCatalog -->", .message = kNoRoot},
        RejectedFile{.name = "LowerCaseRoot",
                     .content = "<appcatalog><GameTriggerApps><AppAttributes PackageName=\"X\"/>"
                                "</GameTriggerApps></appcatalog>",
                     .message = kWrongRoot},
        RejectedFile{.name = "UpperCaseRoot", .content = "<APPCATALOG/>", .message = kWrongRoot},
        RejectedFile{.name = "OtherRoot",
                     .content = "<GameTriggerApps><AppAttributes PackageName=\"X\"/>"
                                "</GameTriggerApps>",
                     .message = kWrongRoot}),
    [](const ::testing::TestParamInfo<RejectedFile> &info) { return info.param.name; });

// Recovery mode repairs a cut document; whatever tree results under AppCatalog is loaded.
TEST_F(catalog, Parse_TruncatedDocumentLoadsWhatWasComplete) {
  // Cut after a complete entry, inside the next start tag, and inside the list's end tag.
  for (const char *cut : {
           R"(<AppCatalog><GameTriggerApps><AppAttributes PackageName="P1"/>)",
           R"(<AppCatalog><GameTriggerApps><AppAttributes PackageName="P1"/><AppAttributes Pack)",
           R"(<AppCatalog><GameTriggerApps><AppAttributes PackageName="P1"/></GameTrigger)",
       }) {
    SCOPED_TRACE(cut);
    load(kExampleCatalog);
    root.writeCatalog(cut);
    EXPECT_EQ(parseWhiteListedAppsXml(), 0);
    const auto &records = zangt::catalogList(kGameTriggerApps);
    // Guards the access to the first record. The count is left open, since the second cut also
    // leaves a partial entry.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(field(records[0].PackageName), "'P1'");
    EXPECT_THAT(zangt::animScalesApps(), IsEmpty());
  }
}

TEST_F(catalog, Parse_LargeCatalog) {
  // With logging on, this load would capture a line per entry, plus a scales line for each
  // AnimTriggerApps entry.
  zangt::setDebugLogEnabled(false);
  constexpr int kPerList = 20000;  // 100,000 entries over the five lists
  std::string xml = "<AppCatalog>";
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    xml += std::string("<") + getWhiteListName(id) + ">";
    for (int i = 0; i < kPerList; ++i) {
      std::string n = std::to_string(i);
      xml += "<AppAttributes PackageName=\"p" + n + "\" ActivityName=\"a" + n +
             "\" VersionCode=\"" + n + "\" WindowAnimationScale=\"" + n + "\"/>";
    }
    xml += std::string("</") + getWhiteListName(id) + ">";
  }
  xml += "</AppCatalog>";
  root.writeCatalog(xml);

  ASSERT_EQ(parseWhiteListedAppsXml(), 0);
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    ASSERT_EQ(zangt::catalogList(id).size(), static_cast<size_t>(kPerList)) << id;
  }
  // Each entry in the document carries a scale, yet only those of AnimTriggerApps are kept:
  // 20,000, not 100,000.
  ASSERT_EQ(zangt::animScalesApps().size(), static_cast<size_t>(kPerList));
  EXPECT_EQ(field(zangt::catalogList(kGameTriggerApps).back().PackageName), "'p19999'");
  EXPECT_EQ(field(zangt::animScalesApps().back().WindowAnimationScale), "'19999'");
  // GameTriggerApps keeps all three fields, so the key names all three; NetTriggerApps keeps only
  // the package, so the package alone matches.
  EXPECT_TRUE(isWhiteListed("p19999/a19999/19999", kGameTriggerApps));
  EXPECT_TRUE(isWhiteListed("p19999", kNetTriggerApps));
  EXPECT_THAT(capturedLog(), IsEmpty());

  // Released, the lists give their memory back to the system process, not only their records.
  zangt::freeWhiteListedApps();
  // Clearing a vector leaves its capacity in place, so zero here requires the buffer itself to be
  // given up.
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    EXPECT_EQ(zangt::catalogList(id).capacity(), 0u) << id;
  }
  EXPECT_EQ(zangt::animScalesApps().capacity(), 0u);
}

TEST_F(catalog, Release_LogsSixLinesAndEmptiesEverything) {
  load(kExampleCatalog);
  zangt::freeWhiteListedApps();
  std::vector<LogLine> expected;
  // Release lines are logged at debug priority, while parse progress is logged at info.
  for (const std::string &text : kReleaseLines) expected.push_back({kDebug, kTag, text});
  EXPECT_EQ(capturedLog(), expected);
  EXPECT_EQ(snapshot(), kEmpty);

  // A second release finds nothing to free and only logs.
  clearLog();
  zangt::freeWhiteListedApps();
  EXPECT_EQ(capturedLog(), expected);
  EXPECT_EQ(snapshot(), kEmpty);
}

TEST_F(catalog, Release_SwitchOffWritesNothing) {
  load(kExampleCatalog);
  zangt::setDebugLogEnabled(false);
  zangt::freeWhiteListedApps();
  EXPECT_THAT(loggedTexts(), IsEmpty());
  EXPECT_EQ(snapshot(), kEmpty);
}

}  // namespace
