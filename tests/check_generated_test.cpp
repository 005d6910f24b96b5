// check held to the library on generated catalogs: every entry check says is not loaded is
// absent from the lists the library holds, and every entry the library does not hold is
// reported, with the exit status a CI gate reads. Seeded, so a failure replays.
#include <stdio.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/checked_file.h"
#include "probe/library_lists.h"
#include "probe/loaded_library.h"
#include "sim/device_root.h"

namespace {

using namespace zangt::tool;

struct Generated {
  std::string text;
  std::vector<std::pair<std::string, long>> entries;  // package, line of its start tag's end
  // Merge markers or a stopped parse: an error whether or not an entry is lost.
  bool errorsWithoutLoss = false;
  // Lines of entries written inside a comment that a control character cuts short.
  std::vector<long> cutComments;
};

// A catalog of the oddities authors write: BOM, CRLF, DTD defaults, declared and undeclared
// prefixes, comments, CDATA, entity declarations, misspelt or nested lists, entries outside a
// list, unclosed entries and lists, merge-conflict markers (and a template of one inside a
// comment), a stray '&' (the package is cut there), a '<' in a value, a misspelt entry
// element, a list's start tag written for its end tag, a comment cut short by a
// control character, lone carriage returns as line ends, a NUL byte that stops the parse. Each
// entry has a package of its own on a line of its own.
Generated generate(std::mt19937 &random) {
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  const std::string eol = chance(20) ? "\r\n" : chance(10) ? "\r" : "\n";
  static const char *const kLists[] = {
      "ResolutionOverrideApps", "GameTriggerApps", "GameColocateApps", "AnimTriggerApps",
      "NetTriggerApps",         "GameTrigerApps",  "y:NetTriggerApps", "x:GameColocateApps"};
  Generated g;
  long line = 1;
  auto put = [&](const std::string &text) {
    g.text += text + eol;
    ++line;
  };
  if (chance(15)) g.text += "\xEF\xBB\xBF";
  put("<?xml version=\"1.0\"?>");
  if (chance(20)) {
    put("<!DOCTYPE AppCatalog [");
    put(chance(50) ? "<!ATTLIST AppAttributes ActivityName CDATA \"Main\">"
                   : "<!ATTLIST AppAttributes VersionCode CDATA #IMPLIED>");
    if (chance(20)) put("<!ENTITY e \"x\">");
    put("]>");
  }
  put("<AppCatalog xmlns:x=\"urn:x\">");
  int id = 0;
  const int lists = 1 + static_cast<int>(random() % 4);
  for (int l = 0; l < lists; ++l) {
    const std::string list = kLists[random() % std::size(kLists)];
    if (chance(10)) put("<!-- a comment <AppAttributes PackageName=\"c\"/> -->");
    if (chance(10)) put("<![CDATA[<AppAttributes PackageName=\"d\"/>]]>");
    // A template of a conflict's resolution inside a comment is text.
    if (chance(5)) {
      put("<!-- resolve like this:");
      put("<<<<<<< HEAD");
      put("=======");
      put(">>>>>>> edit");
      put("-->");
    }
    if (chance(5)) {
      std::string package = "out" + std::to_string(id++);
      put("<AppAttributes PackageName=\"" + package + "\"/>");
      g.entries.push_back({package, line - 1});
    }
    put("<" + list + ">");
    const int entries = static_cast<int>(random() % 4);
    const bool conflict = entries > 1 && chance(8);
    for (int e = 0; e < entries; ++e) {
      if (conflict && e == 0) put("<<<<<<< HEAD");
      if (conflict && e == 1) put("=======");
      std::string package = "p" + std::to_string(id++);
      bool open = chance(8);
      // The library holds the package up to a stray '&'.
      const std::string written = chance(5) ? package + "&x" : package;
      // A '<' ends the activity; what the parser makes of the rest swallows what follows.
      const std::string activity = chance(4) ? "M<T>" : "a";
      // A control character ends a comment early: the entry written in it to disable it loads.
      const bool cut = !conflict && chance(4);
      if (cut) put("<!-- off \f");
      // A misspelt entry element loses its entry.
      const char *element = chance(3) ? "AppAtributes" : "AppAttributes";
      put(std::string("<") + element + " PackageName=\"" + written + "\" ActivityName=\"" +
          activity + "\"" + (open ? ">" : "/>"));
      g.entries.push_back({package, line - 1});
      if (cut) {
        put("-->");
        g.cutComments.push_back(line - 2);
      }
      if (conflict && e == 1) put(">>>>>>> edit");
    }
    g.errorsWithoutLoss |= conflict;
    if (chance(3)) {
      put(std::string("x\0y", 3));
      g.errorsWithoutLoss = true;
    }
    // Left open, or opened again where the end tag was meant.
    if (chance(3))
      put("<" + list + ">");
    else if (!chance(8))
      put("</" + list + ">");
  }
  put("</AppCatalog>");
  return g;
}

bool isNotLoaded(const Finding &f) {
  return f.severity == Severity::Error &&
         (f.kind == FindingKind::EntryNotLoaded || f.kind == FindingKind::NeverClosed ||
          f.kind == FindingKind::ParseStopped);
}

TEST(check_generated, NotLoadedIsWhatTheLibraryLacks) {
  Library library;
  ASSERT_TRUE(openLibrary(library));
  zangt::sim::DeviceRoot scratch;
  const std::string path = scratch.at("generated.xml");
  std::mt19937 random(20240521);
  for (int round = 0; round < 300; ++round) {
    Generated g = generate(random);
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    fwrite(g.text.data(), 1, g.text.size(), file);
    fclose(file);
    CheckedFile checked = checkCatalog(library, path, false, false);
    LibraryCatalog held = loadThroughLibrary(library, g.text);
    ASSERT_EQ(checked.accepted, held.accepted) << g.text;
    if (!held.accepted) {
      EXPECT_EQ(checked.status, 2) << g.text;
      continue;
    }
    std::set<std::string> loaded;
    for (const auto &list : held.lists) {
      for (const ListEntry &entry : list) loaded.insert(entry.package);
    }
    // Entries said not loaded at their own line; a never-closed element stands at the cause,
    // which itself may load.
    std::set<long> reported;
    long firstReported = 0;
    for (const Finding &f : checked.findings) {
      if (!isNotLoaded(f)) continue;
      if (f.kind == FindingKind::EntryNotLoaded) reported.insert(f.place.line);
      if (!firstReported) firstReported = f.place.line;
    }
    bool anyLost = false;
    for (const auto &[package, line] : g.entries) {
      const bool inLists = loaded.count(package) > 0;
      anyLost |= !inLists;
      // Said not loaded at its own line: the library must not hold it.
      if (reported.count(line)) {
        EXPECT_FALSE(inLists) << package << " line " << line << "\n" << g.text;
      }
      // Not held: some finding at or before it says why.
      if (!inLists) {
        EXPECT_TRUE(firstReported && firstReported <= line)
            << package << " line " << line << " unreported\n"
            << g.text;
      }
    }
    // An entry a cut comment lets load: said at its line when the library holds it, and an
    // error either way.
    for (long line : g.cutComments) {
      for (const auto &[package, at] : g.entries) {
        if (at != line || !loaded.count(package)) continue;
        bool said = false;
        for (const Finding &f : checked.findings)
          said |= f.place.line == line && f.kind == FindingKind::CommentCut;
        EXPECT_TRUE(said) << package << " line " << line << "\n" << g.text;
      }
    }
    const bool errorsWithoutLoss = g.errorsWithoutLoss || !g.cutComments.empty();
    EXPECT_EQ(checked.status, anyLost || errorsWithoutLoss ? 1 : 0) << g.text;
    if (!anyLost && !errorsWithoutLoss) {
      EXPECT_EQ(firstReported, 0) << g.text;
    }
  }
}

}  // namespace
