// The library runs inside the system process: whatever the catalog holds, loading it
// writes nothing to the process's stdout or stderr, and leaves libxml2's process-wide handlers,
// which the system process may use for its own parses, as the system process set them.
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "catalog/catalog.h"
#include "common/log.h"
#include "testing/catalog_fixture.h"
#include "zan_gt.h"

namespace zangt {
namespace {

using namespace std::string_literals;

// Whatever reaches file descriptors 1 and 2 while it lives, whoever writes it.
class CapturedOutput {
 public:
  CapturedOutput() {
    fflush(nullptr);
    for (int i = 0; i < 2; ++i) {
      file_[i] = tmpfile();
      saved_[i] = dup(kFds[i]);
      dup2(fileno(file_[i]), kFds[i]);
    }
  }
  ~CapturedOutput() { restore(); }
  // Restores both descriptors; returns what was written to them.
  std::string take() {
    restore();
    std::string out;
    for (FILE *file : file_) {
      if (!file) continue;
      rewind(file);
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
      fclose(file);
    }
    file_[0] = file_[1] = nullptr;
    return out;
  }

 private:
  void restore() {
    fflush(nullptr);
    for (int i = 0; i < 2; ++i) {
      if (saved_[i] < 0) continue;
      dup2(saved_[i], kFds[i]);
      close(saved_[i]);
      saved_[i] = -1;
    }
  }
  static constexpr int kFds[2] = {STDOUT_FILENO, STDERR_FILENO};
  FILE *file_[2] = {nullptr, nullptr};
  int saved_[2] = {-1, -1};
};

struct Damaged {
  const char *name;
  std::string bytes;
};

std::vector<Damaged> damagedCatalogs() {
  const std::string open = "<AppCatalog><GameTriggerApps>";
  const std::string close = "</GameTriggerApps></AppCatalog>";
  std::string brokenTags = open;
  for (int i = 0; i < 3000; ++i)
    brokenTags += "<AppAttributes PackageName=\"p" + std::to_string(i) + "\" <\n";
  std::string deep = open;
  for (int i = 0; i < 5000; ++i) deep += "<x>";
  std::string utf16 = "\xFF\xFE"s;
  for (char c : "<?xml version=\"1.0\" encoding=\"UTF-16\"?><AppCatalog/>"s) utf16 += c + "\0"s;
  return {
      {"broken tags by the thousand", brokenTags + close},
      {"invalid UTF-8", open + "<AppAttributes PackageName=\"a\xC3\x28\xFF\"/>" + close},
      {"NUL bytes", open + "<AppAttributes PackageName=\"a\"/>\0\0<x"s + close},
      {"deep nesting", deep + close},
      {"entity declarations",
       "<!DOCTYPE AppCatalog [<!ENTITY e \"x\"><!ENTITY e \"y\">]><AppCatalog>&e;&f;</AppCatalog>"},
      {"undeclared entity", open + "<AppAttributes PackageName=\"&nope;\"/>" + close},
      {"three IDs",
       "<!DOCTYPE AppCatalog [<!ATTLIST AppAttributes a ID #IMPLIED b ID #IMPLIED "
       "c ID #IMPLIED>]><AppCatalog/>"},
      {"a notation declared twice",
       "<!DOCTYPE AppCatalog [<!NOTATION n SYSTEM 'x'><!NOTATION n SYSTEM 'x'>]><AppCatalog/>"},
      {"IBM037 declared, a byte past its switch that it cannot decode",
       "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + open + "<!--" + std::string(5000, 'x') +
           "-->\xFF" + close},
      {"UTF-16", utf16},
      {"a mark and garbage", "\xEF\xBB\xBF<<<\x01\x02&;<AppCatalog"},
      {"wrong declaration", "<?xml version=\"9.9\" encoding=\"no-such\"?><AppCatalog/>"},
      {"truncated", open + "<AppAttributes PackageName=\"a"},
  };
}

class quiet_catalog : public testing::CatalogFixture {};

TEST_F(quiet_catalog, Parse_DamagedCatalogsWriteNothingToStdoutOrStderr) {
  for (const Damaged &c : damagedCatalogs()) {
    SCOPED_TRACE(c.name);
    root.writeCatalog(c.bytes);
    for (bool logging : {false, true}) {
      setDebugLogEnabled(logging);
      CapturedOutput output;
      parseWhiteListedAppsXml();
      freeWhiteListedApps();
      EXPECT_EQ(output.take(), "");
    }
  }
}

// The table must hold catalogs that libxml2 does complain about, or the test above proves
// nothing: parsed without the quiet options, each one prints.
TEST_F(quiet_catalog, Parse_EveryDamagedCatalogIsOneLibxml2ComplainsAbout) {
  for (const Damaged &c : damagedCatalogs()) {
    SCOPED_TRACE(c.name);
    CapturedOutput output;
    xmlDocPtr doc = xmlReadMemory(c.bytes.data(), static_cast<int>(c.bytes.size()), "damaged",
                                  "UTF-8", XML_PARSE_RECOVER);
    if (doc) xmlFreeDoc(doc);
    EXPECT_NE(output.take(), "");
  }
}

// What may stand at the catalog path that is no file to read. Each made libxml2 print its read
// error ("Is a directory", "Resource temporarily unavailable", "Input/output error") on the
// generic channel, which no parse option reaches.
struct NotAFile {
  const char *name;
  std::function<void(const std::string &path, int &held)> arrange;
};

TEST_F(quiet_catalog, Parse_WhatIsNoFileIsRefusedInSilence) {
  const std::vector<NotAFile> cases = {
      {"directory",
       [](const std::string &path, int &) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
      // Opened for writing by the test itself, the FIFO has a writer that never writes: a
      // read would wait for ever, a non-blocking one fails.
      {"FIFO with a silent writer",
       [](const std::string &path, int &held) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         held = open(path.c_str(), O_RDWR | O_CLOEXEC);
         ASSERT_GE(held, 0);
       }},
      {"link to /proc/self/mem",
       [](const std::string &path, int &) {
         ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0);
       }},
  };
  const std::string path = root.catalogPath();
  for (const NotAFile &c : cases) {
    SCOPED_TRACE(c.name);
    load(
        "<AppCatalog><GameTriggerApps><AppAttributes PackageName=\"com.earlier\"/>"
        "</GameTriggerApps></AppCatalog>");
    root.removeCatalog();
    int held = -1;
    c.arrange(path, held);
    for (bool logging : {false, true}) {
      setDebugLogEnabled(logging);
      sim::clearLog();
      CapturedOutput output;
      EXPECT_EQ(parseWhiteListedAppsXml(), -1);
      EXPECT_EQ(output.take(), "");
      if (logging) {
        EXPECT_THAT(sim::loggedTexts(), ::testing::ElementsAre("Document not parsed successfully"));
      }
      EXPECT_EQ(catalogList(kGameTriggerApps).size(), 1u);
    }
    if (held >= 0) close(held);
    if (rmdir(path.c_str()) != 0) unlink(path.c_str());
  }
}

int gCallerErrors = 0;
void callerGenericError(void *, const char *, ...) { ++gCallerErrors; }
void callerStructuredError(void *, xmlErrorPtr) { ++gCallerErrors; }

// A system process that parses XML with its own handlers keeps them, and they never see the
// catalog's errors.
TEST_F(quiet_catalog, Parse_CallerHandlersStayInPlaceAndSeeNoCatalogError) {
  const std::string broken = "<AppCatalog><x <y></AppCatalog";
  struct Case {
    const char *name;
    void (*install)();
  };
  const std::vector<Case> cases = {
      {"generic", [] { xmlSetGenericErrorFunc(&gCallerErrors, callerGenericError); }},
      {"structured", [] { xmlSetStructuredErrorFunc(&gCallerErrors, callerStructuredError); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.install();
    gCallerErrors = 0;
    root.writeCatalog(broken);
    EXPECT_EQ(parseWhiteListedAppsXml(), 0);
    EXPECT_EQ(gCallerErrors, 0);

    xmlDocPtr doc = xmlReadMemory(broken.data(), static_cast<int>(broken.size()), "host", nullptr,
                                  XML_PARSE_RECOVER);
    if (doc) xmlFreeDoc(doc);
    EXPECT_GT(gCallerErrors, 0);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
}

}  // namespace
}  // namespace zangt
