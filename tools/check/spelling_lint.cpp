#include "check/spelling_lint.h"

#include <ctype.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/catalog_schema.h"

namespace zangt::tool {

using schema::kLists;

void lintSpellings(LintContext &context, const EntryTally &tally) {
  auto lower = [](std::string text) {
    for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
  };
  auto hasUpper = [](const std::string &text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return isupper(static_cast<unsigned char>(c)); });
  };
  // Each loaded package at least once per list, as the other rules tallied them.
  auto eachEntry = [&](auto &&visit) {
    for (int list = 0; list < kWhiteListCount; ++list) {
      for (const EntryTally::Compared &entry : tally.compared[list])
        visit(entry.package, list, entry.line);
    }
    for (const AnimEntry &entry : tally.anim) visit(entry.package, kAnimTriggerApps, entry.line);
  };
  // Package names are almost always lower case: only those with a capital, and the names that
  // read the same as one, are gathered.
  struct Spelt {
    std::string package;
    int list;
    long line;
  };
  std::unordered_map<std::string, std::vector<Spelt>> groups;
  eachEntry([&](const std::string &package, int, long) {
    if (hasUpper(package)) groups[lower(package)];
  });
  if (groups.empty()) return;
  auto key = [](const std::string &package, int list) {
    return package + '\x01' + static_cast<char>('0' + list);
  };
  std::unordered_set<std::string> seen;  // each spelling once per list
  eachEntry([&](const std::string &package, int list, long line) {
    auto group = groups.find(lower(package));
    if (group != groups.end() && seen.insert(key(package, list)).second)
      group->second.push_back({package, list, line});
  });
  // A few earlier spellings for each: a file that spells one package in thousands of cases
  // stays linear, and the first few pairs say it.
  constexpr size_t kEarlierCompared = 8;
  for (auto &group : groups) {
    std::vector<Spelt> &spelt = group.second;
    std::sort(spelt.begin(), spelt.end(),
              [](const Spelt &a, const Spelt &b) { return a.line < b.line; });
    for (size_t later = 1; later < spelt.size(); ++later) {
      const Spelt &b = spelt[later];
      for (size_t earlier = 0; earlier < later && earlier < kEarlierCompared; ++earlier) {
        const Spelt &a = spelt[earlier];
        if (a.package == b.package || a.list == b.list || seen.count(key(b.package, a.list)) ||
            seen.count(key(a.package, b.list)))
          continue;
        context.report.add({b.line, 0}, Severity::Note,
                           "PackageName " + quotedHead(b.package) + " in " + kLists[b.list].name +
                               " and " + quotedHead(a.package) + " in " + kLists[a.list].name +
                               " (line " + std::to_string(a.line) +
                               ") differ only in case: names are compared byte for byte, so a "
                               "host's package is in one of the two lists, not both",
                           FindingKind::Spelling);
        break;
      }
    }
  }
}

}  // namespace zangt::tool
