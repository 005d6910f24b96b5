// A catalog that starts with a UTF-8 byte-order mark is the same catalog: editors on some
// desktops write one, and libxml2, told the encoding is UTF-8, would take it for content.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "common/log.h"
#include "sim/log_capture.h"
#include "testing/catalog_fixture.h"
#include "zan_gt.h"

namespace zangt {
namespace {

using namespace std::string_literals;

// The three bytes that encode U+FEFF in UTF-8. The second test also cuts this string short to
// build an incomplete mark.
const std::string kMark = "\xEF\xBB\xBF";

// Quotes keep an empty attribute apart from an absent one: the first gives '' and the second gives
// null, so a load that confused them would change the compared strings.
std::string text(const xmlChar *value) {
  return value ? "'"s + reinterpret_cast<const char *>(value) + "'" : "null";
}

// What a load decided: its result, every line it logged, and every field of the six lists.
struct Outcome {
  int result;
  std::vector<sim::LogLine> log;
  std::vector<std::string> lists;
};

// Each record is flattened into an owned string before the lists are freed, so two outcomes can be
// compared after both loads are over.
Outcome loadBytes(const sim::DeviceRoot &root, const std::string &bytes) {
  root.writeCatalog(bytes);
  sim::clearLog();
  // Braced initialisers run left to right, so the parse has finished logging before takeLog
  // collects its lines.
  Outcome outcome{parseWhiteListedAppsXml(), sim::takeLog(), {}};
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    for (const GameInfo &r : catalogList(id)) {
      // The leading id ties a record to its list: the same package moved from list 1 to list 4
      // would compare as different.
      outcome.lists.push_back(std::to_string(id) + text(r.PackageName) + text(r.ActivityName) +
                              text(r.VersionCode));
    }
  }
  for (const AnimInfo &r : animScalesApps()) {
    outcome.lists.push_back("scales" + text(r.ActivityName) + text(r.WindowAnimationScale) +
                            text(r.TransitionAnimationScale) + text(r.AnimatorDurationScale));
  }
  // A refused load keeps the lists of the one before it, so without this release a -1 case would
  // report the previous case's records as its own.
  freeWhiteListedApps();
  sim::clearLog();
  return outcome;
}

class byte_order_mark : public testing::CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    // With the switch off a refusal logs nothing, and the log comparison would then match two
    // empty logs.
    setDebugLogEnabled(true);
  }
};

TEST_F(byte_order_mark, Parse_MarkedFileLoadsExactlyAsTheFileWithoutIt) {
  struct Case {
    const char *name;
    std::string xml;
    int result;
  };
  const std::string lists =
      "<AppCatalog>\n<!-- c -->\n"
      "<ResolutionOverrideApps><AppAttributes PackageName=\"p0\" ActivityName=\"a0\" "
      "VersionCode=\"1\"/></ResolutionOverrideApps>\n"
      "<GameTriggerApps><AppAttributes PackageName=\"\" ActivityName=\"\"/>"
      "<AppAttributes ActivityName=\"skipped\"/></GameTriggerApps>\n"
      "<GameColocateApps><AppAttributes PackageName=\"p2\" VersionCode=\"9\"/></GameColocateApps>\n"
      "<AnimTriggerApps><AppAttributes PackageName=\"p3\" ActivityName=\"a3\" "
      "WindowAnimationScale=\"0.5\"/></AnimTriggerApps>\n"
      "<Other><AppAttributes PackageName=\"p5\"/></Other>\n"
      "<NetTriggerApps><AppAttributes PackageName=\"p4\"/></NetTriggerApps>\n"
      "</AppCatalog>\n";
  // The -1 rows matter as much as the others: a mark must not turn a refusal into a load or alter
  // what is logged. In the last row the marked file is just the three bytes and the plain one is
  // empty.
  const std::vector<Case> cases = {
      {"five lists", lists, 0},
      {"with a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + lists, 0},
      {"repaired markup", "<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"p\"></x>", 0},
      {"non-ASCII values",
       "<AppCatalog><NetTriggerApps><AppAttributes PackageName=\"\xC3\xA9\"/>"
       "</NetTriggerApps></AppCatalog>",
       0},
      {"wrong root", "<appcatalog/>", -1},
      {"no root", "<!-- only a comment -->", -1},
      {"nothing else", "", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome plain = loadBytes(root, c.xml);
    Outcome marked = loadBytes(root, kMark + c.xml);
    // Pins the unmarked load to a known result, since the comparisons below would also hold if
    // both loads went wrong alike.
    EXPECT_EQ(plain.result, c.result);
    EXPECT_EQ(marked.result, plain.result);
    EXPECT_EQ(marked.log, plain.log);
    EXPECT_EQ(marked.lists, plain.lists);
    if (c.result == 0) {
      EXPECT_FALSE(plain.lists.empty());
    }
  }
}

// One mark is skipped; what follows it is parsed as it stands, so a second mark is content.
TEST_F(byte_order_mark, Parse_OnlyOneLeadingMarkIsSkipped) {
  const std::string xml =
      "<AppCatalog><NetTriggerApps><AppAttributes PackageName=\"p\"/>"
      "</NetTriggerApps></AppCatalog>";
  struct Case {
    const char *name;
    std::string bytes;
    int result;
  };
  // In the first three rows something other than a whole leading mark stands before the root
  // element, which refuses the document. In the last the mark lies inside an attribute value and
  // has to survive there.
  const std::vector<Case> cases = {
      {"two marks", kMark + kMark + xml, -1},
      {"a mark after a space", " " + kMark + xml, -1},
      {"half a mark", kMark.substr(0, 2) + xml, -1},
      {"a mark inside a value",
       "<AppCatalog><NetTriggerApps><AppAttributes PackageName=\"" + kMark +
           "p\"/></NetTriggerApps></AppCatalog>",
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = loadBytes(root, c.bytes);
    EXPECT_EQ(outcome.result, c.result);
    if (c.result == 0) {
      // Reads as list id 4, the quoted package with its mark, then two empty quoted pairs: in this
      // list the unwritten activity and version are expected as empty texts, not null.
      EXPECT_EQ(outcome.lists, std::vector<std::string>{"4'" + kMark + "p'''''"});
    }
  }
}

}  // namespace
}  // namespace zangt
