// What the loader refuses before the parser reads it: a DOCTYPE that opens an internal subset,
// and the shapes on which the parser's cost grows faster than the file, past a limit. Refused
// as not parsed; a catalog within every limit loads as before, read as UTF-8 to its last byte.
// No time is measured here (bench/shapes_bench.cpp does that).
#include <stdint.h>

#include <algorithm>
#include <iterator>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/catalog_limits.h"
#include "common/log.h"
#include "sim/log_capture.h"
#include "testing/catalog_fixture.h"
#include "zan_gt.h"

namespace zangt {
namespace {

using schema::Limit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char kHead[] = "<AppCatalog>\n<GameTriggerApps>\n";
constexpr const char kTail[] =
    "<AppAttributes PackageName=\"com.after\"/>\n</GameTriggerApps>\n</AppCatalog>\n";

std::vector<std::string> packages(WhiteListId id) {
  std::vector<std::string> names;
  for (const GameInfo &record : catalogList(id)) {
    names.push_back(reinterpret_cast<const char *>(record.PackageName));
  }
  return names;
}

// One comment: `filler` bytes, then `pairs` times "-- ". Each pair costs the comment's length
// up to it, about `filler`.
std::string hyphensInComment(size_t filler, int pairs) {
  std::string xml = std::string(kHead) + "<!--" + std::string(filler, 'x');
  for (int i = 0; i < pairs; ++i) xml += "-- ";
  return xml + "-->\n" + kTail;
}

std::string attributesOnOneElement(int count) {
  std::string xml = std::string(kHead) + "<Notes";
  for (int i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "=\"\"";
  return xml + "/>\n" + kTail;
}

std::string namespaceDeclarations(int count) {
  std::string xml = std::string(kHead);
  for (int i = 0; i < count; ++i) xml += "<n xmlns:p" + std::to_string(i) + "=\"urn:x\"/>\n";
  return xml + kTail;
}

Limit scanned(const std::string &xml) {
  schema::ShapeScan scan{};
  return schema::scanShape(scan, xml.data(), xml.size());
}

struct LimitCase {
  const char *name;
  std::string within;  // at the limit: loads
  std::string past;    // just past it: refused
  Limit limit;
};

std::vector<LimitCase> limitCases() {
  const uint64_t maxAttributes = schema::kMaxAttributesPerElement;
  const uint64_t maxNamespaces = schema::kMaxNamespaceDeclarations;
  // A 1 MiB comment: 0.9 and 1.1 times the budget's worth of pairs.
  const size_t mib = 1 << 20;
  const int pairs = static_cast<int>(schema::kMaxCommentHyphenBytes / mib);
  return {
      {"hyphens in a long comment", hyphensInComment(mib, pairs * 9 / 10),
       hyphensInComment(mib, pairs * 11 / 10), Limit::CommentHyphens},
      {"attributes on one element", attributesOnOneElement(maxAttributes),
       attributesOnOneElement(maxAttributes + 1), Limit::AttributesPerElement},
      {"namespace declarations", namespaceDeclarations(maxNamespaces),
       namespaceDeclarations(maxNamespaces + 1), Limit::NamespaceDeclarations},
  };
}

class catalog_limits : public testing::CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    setDebugLogEnabled(true);
  }
};

TEST_F(catalog_limits, Load_WithinEachLimitLoadsAndPastItIsRefusedKeepingTheLists) {
  for (const LimitCase &c : limitCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scanned(c.within), Limit::None);
    EXPECT_EQ(scanned(c.past), c.limit);

    root.writeCatalog(c.within);
    ASSERT_EQ(parseWhiteListedAppsXml(), 0);
    EXPECT_THAT(packages(kGameTriggerApps), ElementsAre("com.after"));
    sim::clearLog();

    root.writeCatalog(c.past);
    EXPECT_EQ(parseWhiteListedAppsXml(), -1);
    EXPECT_THAT(sim::takeLog(), ElementsAre(sim::LogLine{kLogDebug, "ANDR-PERF-LOGS",
                                                         "Document not parsed successfully"}));
    EXPECT_THAT(packages(kGameTriggerApps), ElementsAre("com.after"));
    freeWhiteListedApps();
    sim::clearLog();
  }
}

// A DOCTYPE that opens an internal subset is refused wherever the parser could open one; one
// that only names an external DTD (never loaded) loads. A comment holds no declaration, so one
// that merely mentions them loads; a DOCTYPE in a comment is refused all the same.
TEST_F(catalog_limits, Load_InternalSubsetRefusedExternalIdentifierLoads) {
  constexpr const char kDefault[] = "<!ATTLIST AppAttributes ActivityName CDATA 'D'>";
  struct Case {
    const char *name;
    std::string prolog;  // before the catalog
    bool refused;
  };
  const std::vector<Case> cases = {
      {"internal subset", "<!DOCTYPE AppCatalog [" + std::string(kDefault) + "]>", true},
      {"empty internal subset", "<!DOCTYPE AppCatalog []>", true},
      {"no name", "<!DOCTYPE [ ]>", true},
      {"after a system identifier", "<!DOCTYPE AppCatalog SYSTEM \"a.dtd\" [ ]>", true},
      {"after a public identifier", "<!DOCTYPE AppCatalog PUBLIC \"-//a//b\" 'a.dtd'\n[ ]>", true},
      {"after a quoted '>'", "<!DOCTYPE AppCatalog SYSTEM \"a>b\" [ ]>", true},
      {"a public identifier cut by a '['",
       "<!DOCTYPE AppCatalog PUBLIC \"a[" + std::string(kDefault) + "]>\">", true},
      {"a quote where no literal stands",
       "<!DOCTYPE AppCatalog \"[" + std::string(kDefault) + "]>\">", true},
      {"a literal that runs into markup", "<!DOCTYPE AppCatalog SYSTEM \"a><!-- [ --><x/>\">",
       true},
      {"inside a comment", "<!-- <!DOCTYPE AppCatalog [ ]> -->", true},
      {"split by nothing but blanks", "<!DOCTYPE\n\tAppCatalog\r\n[\n]>", true},
      {"name only", "<!DOCTYPE AppCatalog>", false},
      {"system identifier", "<!DOCTYPE AppCatalog SYSTEM \"whitelistedapps.dtd\">", false},
      {"public identifier", "<!DOCTYPE AppCatalog PUBLIC \"-//a//DTD b//EN\" \"b.dtd\">", false},
      {"quoted '[' and '>'", "<!DOCTYPE AppCatalog SYSTEM 'a[1]>.dtd'>", false},
      {"'[' after the DOCTYPE ends", "<!DOCTYPE AppCatalog><!-- [x] -->", false},
      {"a comment naming declarations", "<!-- no <!ENTITY or <!ATTLIST here -->", false},
      {"lowercase", "<!-- <!doctype AppCatalog [ ]> -->", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    load(std::string(kHead) + "<AppAttributes PackageName=\"com.before\"/>" + kTail);
    root.writeCatalog(c.prolog + "\n" + kHead + kTail);
    if (c.refused) {
      EXPECT_EQ(parseWhiteListedAppsXml(), -1);
      EXPECT_THAT(sim::takeLog(), ElementsAre(sim::LogLine{kLogDebug, "ANDR-PERF-LOGS",
                                                           "Document not parsed successfully"}));
      EXPECT_THAT(packages(kGameTriggerApps), ElementsAre("com.before", "com.after"));
    } else {
      EXPECT_EQ(parseWhiteListedAppsXml(), 0);
      EXPECT_THAT(packages(kGameTriggerApps), ElementsAre("com.after"));
    }
    freeWhiteListedApps();
    sim::clearLog();
  }
}

// A declared encoding changes nothing: the parser would switch to it after its first few KB and
// read the rest as EBCDIC, UTF-16 or UCS-4. Past that point, a file with the declaration loads
// exactly as the same file without it, a byte that is not UTF-8 included.
TEST_F(catalog_limits, Load_DeclaredEncodingReadsAsUtf8ToTheLastByte) {
  const std::string body = "<!--" + std::string(5000, 'x') + "-->\n" + kHead +
                           "<AppAttributes PackageName=\"com.a\"/>\n" + kTail;
  const std::string undecodable = "<!--" + std::string(5000, 'x') + "-->\n" + kHead +
                                  "<AppAttributes PackageName=\"com.a\"/>\n"
                                  "<AppAttributes PackageName=\"b\xFF\xFE\"/>\n" +
                                  kTail;
  for (const std::string *rest : {&body, &undecodable}) {
    root.writeCatalog("<?xml version=\"1.0\"?>\n" + *rest);
    const int plainResult = parseWhiteListedAppsXml();
    const std::vector<std::string> plain = packages(kGameTriggerApps);
    if (rest == &body) {
      EXPECT_THAT(plain, ElementsAre("com.a", "com.after"));
    }
    freeWhiteListedApps();
    for (const char *encoding :
         {"IBM037", "UTF-16LE", "UTF-16BE", "UTF-16", "UCS-4", "ISO-10646-UCS-4", "ISO-8859-1"}) {
      SCOPED_TRACE(encoding);
      root.writeCatalog(std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n" +
                        *rest);
      EXPECT_EQ(parseWhiteListedAppsXml(), plainResult);
      EXPECT_EQ(packages(kGameTriggerApps), plain);
      freeWhiteListedApps();
    }
  }
}

// The count does not depend on telling markup apart, since the parser's recovery may end a
// comment, a value or a section where a reader would not. Each case hides a shape past its
// limit where a scan that followed the markup would skip it.
TEST_F(catalog_limits, Scan_CountsShapesWhereverTheParserMayReadThem) {
  std::string attributes;
  for (uint64_t i = 0; i <= schema::kMaxAttributesPerElement; ++i) {
    attributes += " a" + std::to_string(i) + "=\"\"";
  }
  std::string dashes(30000, '-');
  struct Case {
    const char *name;
    std::string xml;
    Limit limit;
  };
  const std::vector<Case> cases = {
      // The parser ends a comment at a control character and reads the rest as markup.
      {"attributes after a control character in a comment",
       "<AppCatalog><!-- \x01 <x" + attributes + "/> --></AppCatalog>",
       Limit::AttributesPerElement},
      // and a value at '<'.
      {"attributes after a '<' in a value",
       "<AppCatalog><x v=\"a<y" + attributes + "/>\"/></AppCatalog>", Limit::AttributesPerElement},
      {"attributes in CDATA", "<AppCatalog><![CDATA[<x" + attributes + "/>]]></AppCatalog>",
       Limit::AttributesPerElement},
      {"blanks around '='", "<AppCatalog><x a =\n\t'' b= \"\"" + attributes + "/></AppCatalog>",
       Limit::AttributesPerElement},
      // A "-->" that overlaps the latest "<!--" closes nothing: the parser's comment may have
      // begun there, after a "<!--" it read as CDATA.
      {"comment begun inside an overlapping close",
       "<AppCatalog><![CDATA[<!--]]><!-->" + std::string(1 << 20, 'x') + "<!--" +
           std::string(100, '-'),
       Limit::CommentHyphens},
      {"dashes in an unclosed comment", "<AppCatalog><!--" + dashes, Limit::CommentHyphens},
      {"commented-out block of a--",
       [] {
         std::string xml = "<AppCatalog><!--";
         for (int i = 0; i < 20000; ++i) xml += "a--";
         return xml + "--></AppCatalog>";
       }(),
       Limit::CommentHyphens},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scanned(c.xml), c.limit);
  }
}

// What real catalogs hold: rules of dashes and equals signs in short comments, commented-out
// entries, a DOCTYPE naming a DTD, a warning about declarations, many entries.
TEST_F(catalog_limits, Scan_RealCatalogsPassNoLimit) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!DOCTYPE AppCatalog SYSTEM \"whitelistedapps.dtd\">\n"
      "<!-- Do not add <!ENTITY or <!ATTLIST declarations here: the library refuses them. -->\n"
      "<AppCatalog xmlns:tools=\"urn:tools\">\n";
  for (int section = 0; section < 2000; ++section) {
    xml += "<!-- " + std::string(70, '-') + " -->\n<!-- ==== section " + std::to_string(section) +
           " ==== -->\n<!-- " + std::string(70, '=') +
           " -->\n<GameTriggerApps>\n"
           "  <!-- <AppAttributes PackageName=\"com.old\" ActivityName=\"a\" VersionCode=\"1\"/> "
           "-->\n"
           "  <AppAttributes PackageName=\"com.app" +
           std::to_string(section) +
           "\" ActivityName=\"com.app.Main\" VersionCode=\"12\" tools:note=\"x\"/>\n"
           "</GameTriggerApps>\n";
  }
  xml += "</AppCatalog>\n";
  EXPECT_EQ(scanned(xml), Limit::None);
  root.writeCatalog(xml);
  ASSERT_EQ(parseWhiteListedAppsXml(), 0);
  EXPECT_EQ(catalogList(kGameTriggerApps).size(), 2000u);
}

// The loader scans the file in the pieces the parser asks for: a pattern split between two
// pieces counts as in one.
TEST_F(catalog_limits, Scan_PiecesCountAsTheWhole) {
  const std::string xml =
      "<!DOCTYPE AppCatalog PUBLIC \"-//a//b\" 'u[>v'>"
      "<AppCatalog xmlns:p=\"u\"><!-- a -- b ---><x a = \"1\" b='2'/><!--x-->"
      "<!-- <!DOCTYPE x SYSTEM \"y\"[ --></AppCatalog>";
  schema::ShapeScan whole{};
  schema::scanShape(whole, xml.data(), xml.size());
  EXPECT_EQ(whole.passed, Limit::InternalSubset);
  EXPECT_EQ(whole.passedAt, xml.rfind('['));
  for (size_t cut = 0; cut <= xml.size(); ++cut) {
    SCOPED_TRACE(cut);
    schema::ShapeScan pieces{};
    schema::scanShape(pieces, xml.data(), cut);
    schema::scanShape(pieces, xml.data() + cut, xml.size() - cut);
    EXPECT_EQ(pieces.passed, whole.passed);
    EXPECT_EQ(pieces.passedAt, whole.passedAt);
    EXPECT_THAT(pieces.counts,
                ElementsAre(whole.counts[0], whole.counts[1], whole.counts[2], whole.counts[3]));
  }
}

bool sameScan(const schema::ShapeScan &a, const schema::ShapeScan &b) {
  return a.offset == b.offset && a.recent == b.recent &&
         std::equal(std::begin(a.counts), std::end(a.counts), std::begin(b.counts)) &&
         a.inComment == b.inComment && a.commentAt == b.commentAt && a.closableAt == b.closableAt &&
         a.afterEquals == b.afterEquals && a.doctype == b.doctype && a.keyword == b.keyword &&
         a.keywordLength == b.keywordLength && a.quote == b.quote && a.runLength == b.runLength &&
         a.passed == b.passed && a.passedAt == b.passedAt;
}

// The scan the loader runs looks only at the bytes that can change a count, sixteen at a time;
// fed in two pieces cut anywhere, it must end exactly where the byte-by-byte scan of the whole
// does, whatever stands at either side of a cut or a block.
TEST_F(catalog_limits, Scan_SkippingScanEqualsTheByteByByteOneAtEveryCut) {
  std::string entries;
  for (int i = 0; i < 6; ++i) {
    entries += "<AppAttributes PackageName=\"com.games.s" + std::to_string(i) +
               "\" ActivityName = 'E.Main' VersionCode=\"1\"/>\n";
  }
  const std::vector<std::string> inputs = {
      "<?xml version=\"1.0\"?>\n<!DOCTYPE AppCatalog SYSTEM \"a[b>.dtd\">\n<AppCatalog>\n" +
          entries + "</AppCatalog>\n",
      "<AppCatalog xmlns='u' xmlns:p=\"v\"><!-- a -- b - -- <!-- c ---->" + entries + "<!--" +
          std::string(40, '-') + "></AppCatalog>",
      "<!DOCTYPE AppCatalog PUBLIC \"-//x[\" 'y'>" + entries,
      "<!-- <!DOCTYPE x SYSTEM \"<y\" --><AppCatalog>" + entries + "<![CDATA[ [ ]]>",
      "<x a\t=\n \"1\" b= 'E' c=d e=\"\"/>\xEF\xBB\xBF\xFF\x01" + entries + "<!DOCTYPE",
      [] {
        std::string xml = "<AppCatalog><x";
        for (uint64_t i = 0; i <= schema::kMaxAttributesPerElement; ++i) xml += " a=''";
        return xml + "/></AppCatalog>";
      }(),
  };
  for (const std::string &xml : inputs) {
    SCOPED_TRACE(xml.substr(0, 60));
    schema::ShapeScan oracle{};
    schema::scanShapeByteByByte(oracle, xml.data(), xml.size());
    for (size_t cut = 0; cut <= xml.size(); ++cut) {
      SCOPED_TRACE(cut);
      schema::ShapeScan pieces{};
      schema::scanShape(pieces, xml.data(), cut);
      schema::scanShape(pieces, xml.data() + cut, xml.size() - cut);
      ASSERT_TRUE(sameScan(pieces, oracle));
    }
  }
}

TEST_F(catalog_limits, Load_RefusedWithTheSwitchOffLogsNothing) {
  setDebugLogEnabled(false);
  root.writeCatalog(attributesOnOneElement(schema::kMaxAttributesPerElement + 1));
  EXPECT_EQ(parseWhiteListedAppsXml(), -1);
  EXPECT_THAT(sim::loggedTexts(), IsEmpty());
}

}  // namespace
}  // namespace zangt
