// diff held to the library: on seeded generated pairs of catalogs, written with the oddities
// authors' files carry, every app and scale diff reports changes some answer of the loaded
// library, and every answer that changes is reported.
#include <dlfcn.h>
#include <math.h>
#include <string.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog_schema.h"
#include "cli/sent_strings.h"
#include "common/properties.h"
#include "diff/catalog_diff.h"
#include "probe/device_properties.h"
#include "probe/library_lists.h"
#include "probe/loaded_library.h"
#include "sim/device_root.h"

namespace {

using namespace zangt;
using tool::Field;

// Values the records take; a "/" inside, an empty text, an absent field, the text "NULL" and
// values with blanks, a tab and a newline included.
const std::vector<Field> kPackages = {"p", "q", "com.r", "", "s/t", "NULL", "p q", "p\nq"};
// A default Field() is an attribute left out of the record, while "" is written as an attribute
// with no text; render keeps the two apart.
const std::vector<Field> kActivities = {Field(), "A", "B", "", "A/B", "NULL", " A", "A\tB", "A\n"};
const std::vector<Field> kVersions = {Field(), "1", "2", "", "NULL", "1 "};
const std::vector<Field> kScales = {Field(), "0.5", "1",    "2",  "nan", "-1",  "abc",
                                    "0.50",  "inf", "NULL", " 2", "2\n", "-1.0"};
// A token no record holds, so that "any" differs from every named value.
const char kFresh[] = "zz";

// One generated record before it becomes text. list is an index into schema::kLists, and fields
// runs parallel to schema::kEntryAttributes, so the order here and in the schema must stay the
// same.
struct Entry {
  int list;
  Field fields[6];  // PackageName, ActivityName, VersionCode and the three scales
};

using Rng = std::mt19937;

// The pool must not be empty: size() - 1 would wrap around and the index would fall outside it.
// The result refers into the pool, and callers copy it.
template <typename T>
const T &pick(Rng &rng, const std::vector<T> &from) {
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
}
// Draws from the shared generator, so adding, dropping or moving a call changes everything
// generated after it from the same seed.
bool chance(Rng &rng, double p) { return std::uniform_real_distribution<>(0, 1)(rng) < p; }

Entry randomEntry(Rng &rng) {
  Entry e{static_cast<int>(rng() % kWhiteListCount), {}};
  // kPackages has no absent value of its own, so a record without a package comes from this draw,
  // about one in twenty.
  e.fields[0] = chance(rng, 0.05) ? Field() : pick(rng, kPackages);
  e.fields[1] = pick(rng, kActivities);
  e.fields[2] = pick(rng, kVersions);
  for (int k = 3; k < 6; ++k) e.fields[k] = pick(rng, kScales);
  return e;
}

// Takes the list by value, so the caller's old catalog stays as it was, and applies one to three
// edits. An edit may change nothing, for example when it picks the value already there, so a pair
// can also be two equal catalogs.
std::vector<Entry> edited(std::vector<Entry> entries, Rng &rng) {
  for (int n = 1 + rng() % 3; n > 0; --n) {
    size_t at = entries.empty() ? 0 : rng() % entries.size();
    // An empty list can only be inserted into: the test comes first in both expressions, so there
    // is no remainder by zero and at stays 0.
    switch (entries.empty() ? 0 : rng() % 5) {
      case 0:
        entries.insert(entries.begin() + at, randomEntry(rng));
        break;
      case 1:
        entries.erase(entries.begin() + at);
        break;
      case 2:
        entries[at].list = rng() % kWhiteListCount;
        break;
      case 3:
        std::swap(entries[at], entries[rng() % entries.size()]);
        break;
      default: {
        // Yields 1 to 5, so the package at index 0 is not edited in place: 1 draws from the
        // activities, 2 from the versions, 3 to 5 from the scales.
        int field = 1 + rng() % 5;
        const auto &pool = field == 1 ? kActivities : field == 2 ? kVersions : kScales;
        entries[at].fields[field] = pick(rng, pool);
      }
    }
  }
  return entries;
}

// A value as an attribute's text: a tab or newline written as is would read back as a blank.
std::string attributeText(const std::string &value) {
  std::string out;
  // Just these two characters are replaced. The pools hold no ampersand, angle bracket or double
  // quote; a new value with one of them would need an escape here too.
  for (char c : value) {
    out += c == '\t' ? std::string("&#9;") : c == '\n' ? std::string("&#10;") : std::string(1, c);
  }
  return out;
}

// The entries as a file, each list in an element of its own, with some of the oddities.
std::string render(const std::vector<Entry> &entries, Rng &rng) {
  bool crlf = chance(rng, 0.2), unclosed = chance(rng, 0.1);
  // The three bytes are the UTF-8 byte order mark, put before the XML declaration.
  std::string xml = chance(rng, 0.15) ? "\xEF\xBB\xBF" : "";
  xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (chance(rng, 0.1)) xml += "<!DOCTYPE AppCatalog [<!ENTITY e \"x\">]>\n";
  // Declares a default of "1" for VersionCode, which matters for records that leave the attribute
  // out. This draw is independent of the one above, so a file can carry two DOCTYPE declarations,
  // which XML does not allow.
  if (chance(rng, 0.15))
    xml += "<!DOCTYPE AppCatalog [<!ATTLIST AppAttributes VersionCode CDATA \"1\">]>\n";
  xml += chance(rng, 0.15) ? "<AppCatalog xmlns:n=\"urn:n\">\n" : "<AppCatalog>\n";
  int open = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry &e = entries[i];
    // Neighbours of the same list share one element, and a list may be opened again later: lists
    // 1, 1, 0, 1 give three elements.
    if (e.list != open) {
      // An unclosed file loses the end tag of its first element, and only if the second entry
      // belongs to another list. With one entry, or two of the same list at the start, the choice
      // has no effect.
      if (open >= 0 && !(unclosed && i == 1))
        xml += std::string("</") + schema::kLists[open].name + ">\n";
      xml += std::string("<") + schema::kLists[e.list].name + ">\n";
      open = e.list;
    }
    // Neither this comment nor the CDATA text below is a record, though both look like one; a
    // reader that searched the raw text would find extra entries.
    if (chance(rng, 0.1)) xml += "<!-- <AppAttributes PackageName=\"p\"/> -->\n";
    if (chance(rng, 0.05)) xml += "<![CDATA[<AppAttributes PackageName=\"q\"/>]]>\n";
    xml += "<";
    xml += schema::kEntryName;
    for (int k = 0; k < 6; ++k) {
      if (!e.fields[k]) continue;
      xml += std::string(" ") + schema::kEntryAttributes[k] + "=\"" + attributeText(*e.fields[k]) +
             "\"";
    }
    // Drawn apart from the xmlns:n declaration above, so the prefix is often used without being
    // declared.
    if (chance(rng, 0.05)) xml += " n:PackageName=\"q\"";
    xml += "/>\n";
  }
  if (open >= 0) xml += std::string("</") + schema::kLists[open].name + ">\n";
  xml += "</AppCatalog>\n";
  // Converting last is harmless to the values, since attributeText has already turned their
  // newlines into character references.
  if (!crlf) return xml;
  std::string out;
  for (char c : xml) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The values of `pool` the system process sends in that field, and one no record holds: a string
// the system process never sends changes nothing on a device, whatever the library would answer for
// it.
std::vector<std::string> tokens(const std::vector<Field> &pool, bool (*sent)(std::string_view),
                                const char *fresh = kFresh) {
  std::vector<std::string> out = {fresh};
  for (const Field &f : pool) {
    if (f && !f->empty() && f->find('/') == std::string::npos && sent(*f)) out.push_back(*f);
  }
  return out;
}

bool packageSent(std::string_view value) { return tool::packageNameFault(value).empty(); }

// What the library answers on every string built from the values: (list, package, string)
// for each string listed, and (activity, type, value) for each scale.
struct Answers {
  std::set<std::tuple<int, std::string, std::string>> listed;
  // Filled in the same order on every call, so the same index in two Answers is the same question.
  std::vector<std::tuple<std::string, int, float>> scales;
};

Answers ask(tool::Library &library, const std::string &content) {
  static auto scaleOf = reinterpret_cast<float (*)(const char *, int)>(
      dlsym(library.handle, "_Z17getAnimScaleValuePKci"));
  Answers answers;
  sim::DeviceRoot root;
  tool::unsetProperty(kDebugLogProperty);
  tool::unsetProperty(kPerfLockLibraryProperty);
  tool::unsetProperty(kGamedModeProperty);
  library.init();
  root.writeCatalog(content);
  library.parseWhiteListedAppsXml();
  std::vector<std::string> strings;
  for (const std::string &p : tokens(kPackages, packageSent)) {
    strings.push_back(p);
    for (const std::string &a : tokens(kActivities, tool::activityNameSent)) {
      strings.push_back(p + "/" + a);
      for (const std::string &v : tokens(kVersions, tool::versionCodeSent, "7"))
        strings.push_back(p + "/" + a + "/" + v);
    }
    for (const std::string &s : strings) {
      for (WhiteListId list = 0; list < kWhiteListCount; ++list) {
        if (library.isWhiteListed(s.c_str(), list)) answers.listed.emplace(list, p, s);
      }
    }
    strings.clear();
  }
  for (const std::string &a : tokens(kActivities, tool::activityNameSent)) {
    for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type)
      answers.scales.emplace_back(a, type, scaleOf(("x/" + a).c_str(), type));
  }
  library.deinit();
  tool::takeLog();
  return answers;
}

TEST(diff_generated, Diff_ReportsWhatTheLibraryAnswersDifferently) {
  ASSERT_EQ(setenv("ZAN_GT_LIBRARY", ZAN_GT_LIBRARY_PATH, 1), 0);
  tool::Library library;
  ASSERT_TRUE(tool::openLibrary(library));
  ASSERT_NE(dlsym(library.handle, "_Z17getAnimScaleValuePKci"), nullptr);
  // The fixed seed makes a failing pair come back on the next run. The standard fixes the output
  // of mt19937 but not that of the distributions, so another standard library may generate other
  // pairs.
  Rng rng(20240611);
  int changing = 0, rejected = 0;  // pairs: the test must not pass on catalogs that say nothing
  for (int pair = 0; pair < 300; ++pair) {
    std::vector<Entry> old;
    for (int n = rng() % 8; n > 0; --n) old.push_back(randomEntry(rng));
    // A braced list is evaluated left to right, which keeps the draws in a fixed order. The
    // oddities are drawn separately for the two files, so they can differ in more than the edited
    // records.
    std::string files[2] = {render(old, rng), render(edited(old, rng), rng)};
    tool::LibraryCatalog catalogs[2];
    Answers answers[2];
    for (int k = 0; k < 2; ++k) {
      catalogs[k] = tool::loadThroughLibrary(library, files[k]);
      answers[k] = ask(library, files[k]);
    }
    tool::CatalogDiff diff = tool::diffCatalogs(catalogs[0], catalogs[1]);
    SCOPED_TRACE("pair " + std::to_string(pair) + "\n" + files[0] + "\n" + files[1]);

    // Both sides are reduced to list and package, so several changed strings of one package count
    // once.
    std::set<std::pair<int, std::string>> reported, answered;
    for (const tool::AppChange &c : diff.apps) reported.emplace(c.list, c.package);
    for (int k = 0; k < 2; ++k) {
      for (const auto &[list, package, s] : answers[k].listed) {
        // Checking each side against the other finds both gains and losses: "p/A" listed for list
        // 1 in one file only adds (1, "p").
        if (!answers[1 - k].listed.count({list, package, s})) answered.emplace(list, package);
      }
    }
    EXPECT_EQ(reported, answered);
    changing += !answered.empty();
    // The sum takes the whole condition as 0 or 1, so a pair with two rejected files counts once.
    rejected += !catalogs[0].accepted || !catalogs[1].accepted;

    std::set<std::pair<std::string, int>> reportedScales, answeredScales;
    for (const tool::ScaleChange &c : diff.scales) reportedScales.emplace(c.activity, c.type);
    for (size_t i = 0; i < answers[0].scales.size(); ++i) {
      float x = std::get<2>(answers[0].scales[i]), y = std::get<2>(answers[1].scales[i]);
      // NaN is unequal to itself, so without the second test a scale that is NaN in both answers
      // would count as a change.
      if (x != y && !(isnan(x) && isnan(y)))
        answeredScales.emplace(std::get<0>(answers[0].scales[i]),
                               std::get<1>(answers[0].scales[i]));
    }
    EXPECT_EQ(reportedScales, answeredScales);
    // Ends at the first failing pair, whose two files are in the trace. The totals below then
    // cover fewer pairs, so they may fail as a result.
    if (HasFailure()) break;
  }
  EXPECT_GT(changing, 100);
  EXPECT_GT(rejected, 10);
  // Together with the line above, keeps rejected pairs between 11 and 149 of the 300, so that both
  // accepted and rejected files are well represented.
  EXPECT_LT(rejected, 150);
  printf("%d pairs change some answer, %d have a rejected file\n", changing, rejected);
}

}  // namespace
