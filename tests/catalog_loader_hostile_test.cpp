// Catalogs built to stall, bloat or leak into the system process: each must be handled in bounded
// time and memory. A regression may show as a test that hangs or runs out of memory rather than as
// a failed assertion; no time is measured here.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "common/log.h"
#include "sim/log_capture.h"
#include "testing/catalog_fixture.h"
#include "zan_gt.h"

namespace zangt {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::string_literals;

constexpr const char kRefused[] = "Document not parsed successfully";
constexpr const char kEarlier[] =
    "<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"com.earlier\"/>"
    "</GameTriggerApps></AppCatalog>";

std::string text(const xmlChar *value) {
  return value ? reinterpret_cast<const char *>(value) : "(null)";
}

std::vector<std::string> packages(WhiteListId id) {
  std::vector<std::string> names;
  for (const GameInfo &record : catalogList(id)) names.push_back(text(record.PackageName));
  return names;
}

// Every stored text, of every list and of the scales.
std::vector<std::string> everyStoredText() {
  std::vector<std::string> texts;
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    for (const GameInfo &record : catalogList(id)) {
      for (const xmlChar *field : {record.PackageName, record.ActivityName, record.VersionCode}) {
        if (field) texts.push_back(text(field));
      }
    }
  }
  for (const AnimInfo &record : animScalesApps()) {
    for (const xmlChar *field : {record.ActivityName, record.WindowAnimationScale,
                                 record.TransitionAnimationScale, record.AnimatorDurationScale}) {
      if (field) texts.push_back(text(field));
    }
  }
  return texts;
}

class hostile_catalog : public testing::CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    setDebugLogEnabled(true);
  }

  // Loads a good catalog first, so that a refusal can be seen to keep it.
  void loadEarlier() { load(kEarlier); }
};

std::string lolCatalog() {
  std::string dtd = "<!DOCTYPE AppCatalog [\n<!ENTITY lol0 \"lol\">\n";
  for (int level = 1; level <= 9; ++level) {
    dtd += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) dtd += "&lol" + std::to_string(level - 1) + ";";
    dtd += "\">\n";
  }
  return dtd +
         "]>\n<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"&lol9;\" "
         "ActivityName=\"&lol9;\" VersionCode=\"&lol9;\"/></GameTriggerApps></AppCatalog>\n";
}

// About 110 KB that xmlGetProp would turn into 330 MB, one reference at a time.
std::string blowUpCatalog() {
  std::string refs;
  for (int i = 0; i < 33000; ++i) refs += "&e;";
  return "<!DOCTYPE AppCatalog [<!ENTITY e \"" + std::string(10000, 'x') +
         "\">]>\n"
         "<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"" +
         refs + "\"/></GameTriggerApps></AppCatalog>\n";
}

struct RefusedCase {
  const char *name;
  std::string xml;
};

// Any entity declaration refuses the whole document: expansion in attribute values has no
// bound, and no catalog needs an entity.
TEST_F(hostile_catalog, Parse_DocumentsDeclaringEntitiesAreRefusedAndKeepTheLists) {
  const std::string secret = root.at("secret.txt");
  root.writeFile("secret.txt", "SECRET");
  root.writeFile("secret.dtd", "<!ENTITY leak \"SECRET\">");
  const std::string entry = "<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"";
  const std::string tail = "\"/></GameTriggerApps></AppCatalog>";
  const std::vector<RefusedCase> cases = {
      {"billion laughs", lolCatalog()},
      {"110 KB blow-up", blowUpCatalog()},
      {"entity loop",
       "<!DOCTYPE AppCatalog [<!ENTITY a \"x&b;\"><!ENTITY b \"y&a;\">]>" + entry + "&a;" + tail},
      {"self reference", "<!DOCTYPE AppCatalog [<!ENTITY a \"&a;\">]>" + entry + "&a;" + tail},
      {"external entity naming a local file",
       "<!DOCTYPE AppCatalog [<!ENTITY leak SYSTEM \"file://" + secret + "\">]>" + entry +
           "&leak;" + tail},
      {"external parameter entity", "<!DOCTYPE AppCatalog [<!ENTITY % ext SYSTEM \"file://" +
                                        root.at("secret.dtd") + "\"> %ext;]>" + entry + "&leak;" +
                                        tail},
      {"internal parameter entity",
       "<!DOCTYPE AppCatalog [<!ENTITY % p \"<!ENTITY q 'x'>\"> %p;]>" + entry + "&q;" + tail},
      {"declared, never used",
       "<!DOCTYPE AppCatalog [<!ENTITY unused \"x\">]>" + entry + "p" + tail},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.name);
    loadEarlier();
    root.writeCatalog(c.xml);
    EXPECT_EQ(parseWhiteListedAppsXml(), -1);
    EXPECT_THAT(sim::loggedTexts(), ElementsAre(kRefused));
    EXPECT_THAT(packages(kGameTriggerApps), ElementsAre("com.earlier"));
    for (WhiteListId id :
         {kResolutionOverrideApps, kGameColocateApps, kAnimTriggerApps, kNetTriggerApps}) {
      EXPECT_TRUE(catalogList(id).empty());
    }
  }
}

TEST_F(hostile_catalog, Parse_PredefinedEntitiesAndCharacterReferencesLoadExactly) {
  root.writeCatalog(
      "<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"a&amp;b&lt;c&gt;d&quot;e&apos;\" "
      "ActivityName=\"&#65;&#x42;&#x263A;\" VersionCode=\"&#38;amp;\"/></GameTriggerApps>"
      "<AnimTriggerApps><AppAttributes PackageName=\"p\" ActivityName=\"&#x2F;x\" "
      "WindowAnimationScale=\"&#48;.5\"/></AnimTriggerApps></AppCatalog>");
  ASSERT_EQ(parseWhiteListedAppsXml(), 0);
  ASSERT_EQ(catalogList(kGameTriggerApps).size(), 1u);
  const GameInfo &record = catalogList(kGameTriggerApps)[0];
  EXPECT_EQ(text(record.PackageName), "a&b<c>d\"e'");
  EXPECT_EQ(text(record.ActivityName), "AB\xE2\x98\xBA");
  EXPECT_EQ(text(record.VersionCode), "&amp;");  // a reference's result is not read again
  ASSERT_EQ(animScalesApps().size(), 1u);
  EXPECT_EQ(text(animScalesApps()[0].ActivityName), "/x");
  EXPECT_EQ(text(animScalesApps()[0].WindowAnimationScale), "0.5");
}

// Without a declaration there is nothing to expand: the reader drops the reference and the
// external DTD is never fetched, so the local file's text cannot reach a record.
TEST_F(hostile_catalog, Parse_UndeclaredReferencesAndExternalDtdNeverExpand) {
  root.writeFile("leak.dtd", "<!ENTITY leak \"SECRET\">");
  root.writeCatalog("<!DOCTYPE AppCatalog SYSTEM \"file://" + root.at("leak.dtd") +
                    "\">"
                    "<AppCatalog><GameTriggerApps>"
                    "<AppAttributes PackageName=\"a&leak;b\" ActivityName=\"&undeclared;\"/>"
                    "<AppAttributes PackageName=\"after\"/>"
                    "</GameTriggerApps></AppCatalog>");
  EXPECT_EQ(parseWhiteListedAppsXml(), 0);
  EXPECT_THAT(packages(kGameTriggerApps), Contains("after"));
  for (const std::string &stored : everyStoredText()) {
    EXPECT_EQ(stored.find("SECRET"), std::string::npos) << stored;
  }
}

TEST_F(hostile_catalog, Parse_MalformedBytesKeepWhatCameBeforeThem) {
  struct Case {
    const char *name;
    std::string bytes;
  };
  const std::string before = "<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"p1\"/>";
  const std::string end = "</GameTriggerApps></AppCatalog>";
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<x>";
  for (int i = 0; i < 100000; ++i) nested += "</x>";
  const std::vector<Case> cases = {
      {"NUL in a value", before + "<AppAttributes PackageName=\"a\0b\"/>"s + end},
      {"NUL between elements", before + end.substr(0, 18) + "\0"s +
                                   "<GameTriggerApps><AppAttributes PackageName=\"a\"/>" + end},
      {"100000 levels deep", before + nested + "<AppAttributes PackageName=\"a\"/>" + end},
      {"100000 levels inside an entry",
       before + "<AppAttributes PackageName=\"a0\">" + nested + "</AppAttributes>" + end},
      {"value over the reader's limit",
       before + "<AppAttributes PackageName=\"a" + std::string(11000000, 'a') + "\"/>" + end},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    root.writeCatalog(c.bytes);
    EXPECT_EQ(parseWhiteListedAppsXml(), 0);
    std::vector<std::string> names = packages(kGameTriggerApps);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "p1");
    for (const std::string &stored : everyStoredText()) EXPECT_LT(stored.size(), 10000000u);
    freeWhiteListedApps();
  }
}

// Texts are kept as the reader returns them, unchecked: bytes that are not UTF-8 stay in the
// record byte for byte, are compared byte for byte and print as they are.
TEST_F(hostile_catalog, Parse_InvalidUtf8IsKeptByteForByte) {
  const std::string package =
      "a\xC3\x28"
      "b\xFF"
      "c";
  const std::string activity = "\xED\xA0\x80";  // an encoded surrogate
  root.writeCatalog("<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"" + package +
                    "\" ActivityName=\"" + activity +
                    "\"/><AppAttributes PackageName=\"p3\"/>"
                    "</GameTriggerApps></AppCatalog>");
  ASSERT_EQ(parseWhiteListedAppsXml(), 0);
  EXPECT_THAT(packages(kGameTriggerApps), ElementsAre(package, "p3"));
  EXPECT_TRUE(isWhiteListed((package + "/" + activity + "/1").c_str(), kGameTriggerApps));
  EXPECT_FALSE(isWhiteListed((package + "/x/1").c_str(), kGameTriggerApps));
  sim::clearLog();
  printWhiteListedApps();
  EXPECT_THAT(sim::loggedTexts(), Contains("PackageName " + package + " ActivityName " + activity +
                                           " VersionCode NULL"));
}

// Every kind of declaration lives in the internal subset, which the loader refuses before the
// parser reads it: defaults (which the records would otherwise have to keep out), enumerations,
// IDs, notations and namespace defaults, each a parser path no count bounds.
TEST_F(hostile_catalog, Parse_EveryDeclarationIsRefusedWithItsSubset) {
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"default", "<!ATTLIST AppAttributes ActivityName CDATA \"Dflt\">"},
      {"#FIXED", "<!ATTLIST AppAttributes VersionCode CDATA #FIXED \"9\">"},
      {"#IMPLIED", "<!ATTLIST AppAttributes ActivityName CDATA #IMPLIED>"},
      {"default package", "<!ATTLIST AppAttributes PackageName CDATA \"com.d\">"},
      {"1 MB default",
       "<!ATTLIST AppAttributes ActivityName CDATA \"" + std::string(1000000, 'a') + "\">"},
      {"enumeration", "<!ATTLIST AppAttributes k (t0|t1|t2) #IMPLIED>"},
      {"IDs", "<!ATTLIST AppAttributes a ID #IMPLIED b ID #IMPLIED c ID #IMPLIED>"},
      {"notation declared twice", "<!NOTATION n SYSTEM \"x\"><!NOTATION n SYSTEM \"x\">"},
      {"namespace default", "<!ATTLIST AppAttributes xmlns:p CDATA \"urn:p\">"},
      {"element", "<!ELEMENT AppCatalog ANY>"},
  };
  for (const auto &[name, declaration] : cases) {
    SCOPED_TRACE(name);
    root.writeCatalog("<!DOCTYPE AppCatalog [" + declaration +
                      "]><AppCatalog><GameTriggerApps><AppAttributes PackageName=\"p\"/>"
                      "</GameTriggerApps></AppCatalog>");
    EXPECT_EQ(parseWhiteListedAppsXml(), -1);
    EXPECT_THAT(everyStoredText(), IsEmpty());
  }
}

// The loader reads the file as it is: a compressed catalog is not inflated (a few KB could
// become gigabytes of tree), and a FIFO does not hold the system process's thread.
TEST_F(hostile_catalog, Parse_CompressedFileIsNotInflated) {
  const std::string xml = kEarlier;
  // A gzip member with one stored deflate block: header, block, CRC-32, size.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : xml) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  uint16_t length = static_cast<uint16_t>(xml.size());
  gz += '\x01';
  gz += static_cast<char>(length & 0xFF);
  gz += static_cast<char>(length >> 8);
  gz += static_cast<char>(~length & 0xFF);
  gz += static_cast<char>((~length >> 8) & 0xFF);
  gz += xml;
  for (uint32_t word : {crc, static_cast<uint32_t>(xml.size())}) {
    for (int shift = 0; shift < 32; shift += 8) gz += static_cast<char>((word >> shift) & 0xFF);
  }
  root.writeCatalog(gz);
  EXPECT_EQ(parseWhiteListedAppsXml(), -1);
  EXPECT_TRUE(catalogList(kGameTriggerApps).empty());
}

TEST_F(hostile_catalog, Parse_FifoAndEndlessDevicesReturnAtOnce) {
  for (const char *device : {"fifo", "/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(device);
    loadEarlier();
    ASSERT_EQ(unlink(root.catalogPath().c_str()), 0);
    if (device[0] == '/') {
      ASSERT_EQ(symlink(device, root.catalogPath().c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(root.catalogPath().c_str(), 0600), 0);
    }
    EXPECT_EQ(parseWhiteListedAppsXml(), -1);
    EXPECT_THAT(packages(kGameTriggerApps), ElementsAre("com.earlier"));
    unlink(root.catalogPath().c_str());
  }
}

TEST_F(hostile_catalog, Parse_FiftyMegabyteCatalogLoadsWhole) {
  // Written in pieces: the file is never held in memory by the test.
  constexpr int kEntries = 400000;
  FILE *file = fopen(root.catalogPath().c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("<AppCatalog>\n<GameTriggerApps>\n", file);
  for (int i = 0; i < kEntries; ++i) {
    fprintf(file,
            "  <AppAttributes PackageName=\"com.example.game%06d\" ActivityName=\"com.example."
            "game%06d.MainActivity\" VersionCode=\"%d\" Unused=\"padding-padding-\"/>\n",
            i, i, i);
  }
  fputs("</GameTriggerApps>\n</AppCatalog>\n", file);
  long size = ftell(file);
  fclose(file);
  ASSERT_GE(size, 50L * 1000 * 1000);

  setDebugLogEnabled(false);  // 400000 captured lines would only cost time
  ASSERT_EQ(parseWhiteListedAppsXml(), 0);
  ASSERT_EQ(catalogList(kGameTriggerApps).size(), static_cast<size_t>(kEntries));
  EXPECT_TRUE(isWhiteListed("com.example.game399999/com.example.game399999.MainActivity/399999",
                            kGameTriggerApps));
  EXPECT_FALSE(isWhiteListed("com.example.game399999/com.example.game399999.MainActivity/1",
                             kGameTriggerApps));
  freeWhiteListedApps();
  EXPECT_TRUE(catalogList(kGameTriggerApps).empty());
}

}  // namespace
}  // namespace zangt
