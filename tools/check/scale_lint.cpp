/*
 * Judges the scales of each AnimTriggerApps entry on their own, then works out across the entries
 * which one supplies each scale. lintScales appends a record per entry to `anim`;
 * lintAnimationDuplicates needs that list complete and in document order, because an entry's index
 * is both its identity and its rank. findWinners fills a table of winning indices by scale type
 * and activity, and the three reports read it: values lost to another package, single values lost
 * within a package, and entries that win nothing.
 */
#include "check/scale_lint.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "catalog/catalog_reading.h"
#include "cli/output.h"
#include "xml/catalog_nodes.h"

namespace zangt::tool {
namespace {

using schema::kScaleAttributes;

// What the system process gets for a scale text, read as the library reads it; "" when nothing to
// say.
std::pair<Severity, std::string> judgeScale(const std::string &value) {
  const char *start = value.c_str();
  char *end = nullptr;
  // A successful conversion leaves errno alone, so an old ERANGE would otherwise be taken for this
  // value's.
  errno = 0;
  float got = schema::scaleFromText(start, &end);
  const bool range = errno == ERANGE;
  const std::string gets = ": the library reads it as " + formatFloat(got);
  // `number` steps over leading space and one sign just for the hexadecimal test: in " -0x10" it
  // ends at the 0.
  const char *number = start;
  while (isspace(static_cast<unsigned char>(*number))) ++number;
  if (*number == '+' || *number == '-') ++number;
  while (end && isspace(static_cast<unsigned char>(*end))) ++end;
  // With "0.5x", `end` stops at the x and the value is reported; with "0.5 " the loop above has
  // moved `end` to the terminator, so it passes.
  if (end == start || (end && *end))
    return {Severity::Warning, " does not read fully as a number" + gets};
  if (number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
    return {Severity::Warning, " is a hexadecimal form" + gets};
  // NaN has to be caught here: it compares false with everything below and would end with no
  // verdict.
  if (isnan(got)) return {Severity::Warning, " is not a number" + gets};
  if (isinf(got) || range) return {Severity::Warning, " is out of float range" + gets};
  // Tested before the sign, since -1 is also negative and would otherwise get the general message.
  if (got == schema::kScaleNotGiven)
    return {Severity::Warning,
            " gives -1, which the host cannot tell from no scale given: leave the attribute out "
            "for that"};
  if (got < 0) return {Severity::Warning, " is negative" + gets};
  return {Severity::Note, ""};
}

}  // namespace

// Appends a record for every entry it is given, even one with no activity or no scale, since
// reportDuplicates compares those too.
void lintScales(LintContext &context, xmlNode *entry, const std::string &package,
                const std::optional<std::string> &activity, std::vector<AnimEntry> &anim) {
  Report &report = context.report;
  AnimEntry record{placeOf(context, entry).line, package, activity, {}, {}, {}, entry};
  bool anyScale = false;
  for (size_t type = 0; type < schema::kScaleTypeCount; ++type) {
    std::optional<std::string> value = writtenAttribute(entry, kScaleAttributes[type]);
    if (!value) continue;
    anyScale = true;
    // A value counts as given whatever judgeScale says of it: a malformed later scale still
    // replaces a good earlier one.
    record.scales[type] = true;
    record.values[type] = *value;
    record.places[type] = placeOf(context, entry, kScaleAttributes[type]);
    auto [severity, verdict] = judgeScale(*value);
    if (!verdict.empty()) {
      report.add(placeOf(context, entry, kScaleAttributes[type]), severity,
                 std::string(kScaleAttributes[type]) + " " + quotedHead(*value) + verdict,
                 FindingKind::ScaleValue, activity ? package + "/" + *activity : "");
    }
  }
  // An entry without an activity gets this warning whether or not it has scales, because
  // findWinners passes it over and its scales win nothing.
  if (!activity) {
    report.add(placeOf(context, entry), Severity::Warning,
               std::string(schema::kLists[kAnimTriggerApps].name) +
                   " entry without ActivityName lists every activity of " + quotedHead(package) +
                   " but supplies no scale: those activities get -1 unless another entry "
                   "names them",
               FindingKind::EntryWithoutActivity);
  } else if (!anyScale) {
    report.add(placeOf(context, entry), Severity::Note, "no scale attribute",
               FindingKind::EntryWithoutScales, package + "/" + *activity);
  }
  anim.push_back(std::move(record));
}

// Of two entries with the same package and activity, the one that wins no scale is the one
// that does nothing.
namespace {

// Which entry's scale wins for each activity, by scale type: the last entry that gives it.
using Winners = std::map<std::string, size_t>[schema::kScaleTypeCount];
// (type, earlier, later): a scale of one package replaced by its own later entry.
using Replaced = std::vector<std::tuple<size_t, size_t, size_t>>;

// Goes through the entries in order, so the index left in `winner` is the last to give that scale.
// Say entries 0 and 1 of package a give activity X 0.5 and 0.8, and entry 2 of package b gives it
// 1.0: (type, 0, 1) goes into `replaced` and X ends at 2. The step from 1 to 2 crosses packages
// and is left to reportLostToAnotherPackage.
void findWinners(const std::vector<AnimEntry> &anim, Winners &winner, Replaced &replaced) {
  for (size_t i = 0; i < anim.size(); ++i) {
    if (!anim[i].activity) continue;
    for (size_t type = 0; type < schema::kScaleTypeCount; ++type) {
      if (!anim[i].scales[type]) continue;
      auto [previous, fresh] = winner[type].emplace(*anim[i].activity, i);
      if (!fresh && anim[previous->second].package == anim[i].package &&
          anim[previous->second].values[type] != anim[i].values[type]) {
        replaced.emplace_back(type, previous->second, i);
      }
      previous->second = i;
    }
  }
}

// Scales are found by activity alone: another package's later entry for the activity gives
// every package listed for it its own value, so a value of this package that differs never
// reaches the system process. An equal value loses nothing.
void reportLostToAnotherPackage(Report &report, const std::vector<AnimEntry> &anim,
                                const Winners &winner) {
  for (size_t i = 0; i < anim.size(); ++i) {
    const AnimEntry &lost = anim[i];
    if (!lost.activity) continue;
    for (size_t type = 0; type < schema::kScaleTypeCount; ++type) {
      if (!lost.scales[type]) continue;
      // at() finds a key for every pair that gets here: findWinners applied the same two tests to
      // the same `anim`.
      const AnimEntry &wins = anim[winner[type].at(*lost.activity)];
      if (wins.package == lost.package) continue;
      const float was = schema::scaleFromText(lost.values[type].c_str());
      const float is = schema::scaleFromText(wins.values[type].c_str());
      // Compared as numbers, so 1 and 1.0 lose nothing; two NaNs need their own test because NaN
      // never equals itself.
      if (was == is || (isnan(was) && isnan(is))) continue;
      report.add(lost.places[type], Severity::Warning,
                 std::string(kScaleAttributes[type]) + " " + quotedHead(lost.values[type]) +
                     " of " + quotedHead(lost.package) +
                     " never reaches its host: scales are found by "
                     "activity alone, and the entry of " +
                     quotedHead(wins.package) + " at line " + std::to_string(wins.line) +
                     " gives activity " + quotedHead(*lost.activity) + " " +
                     quotedHead(wins.values[type]) +
                     " later, which the host gets for both packages",
                 FindingKind::ScaleReplaced, lost.package + "/" + *lost.activity);
    }
  }
}

bool winsAny(const std::vector<AnimEntry> &anim, const Winners &winner, size_t i) {
  for (size_t type = 0; type < schema::kScaleTypeCount; ++type) {
    auto it = anim[i].activity ? winner[type].find(*anim[i].activity) : winner[type].end();
    if (it != winner[type].end() && it->second == i) return true;
  }
  return false;
}

// An entry that wins nothing is a duplicate; one that still wins a scale keeps a value that
// never reaches the system process.
void reportDeadScales(Report &report, const std::vector<AnimEntry> &anim, const Winners &winner,
                      const Replaced &replaced) {
  for (const auto &[type, earlier, later] : replaced) {
    // An earlier entry that wins no scale is left to reportDuplicates. If entry 0 gives two types
    // and entry 1 replaces one of them, entry 0 still wins the other, and the replaced value is
    // reported here.
    if (!winsAny(anim, winner, earlier)) continue;
    const AnimEntry &was = anim[earlier], &is = anim[later];
    report.add(was.places[type], Severity::Warning,
               std::string(kScaleAttributes[type]) + " " + quotedHead(was.values[type]) +
                   " never reaches the host: the entry at line " + std::to_string(is.line) +
                   " gives activity " + quotedHead(*was.activity) + " " +
                   quotedHead(is.values[type]) + " later, and the last entry wins",
               FindingKind::DeadScale, was.package + "/" + *was.activity);
  }
}

void reportDuplicates(LintContext &context, const std::vector<AnimEntry> &anim,
                      const Winners &winner) {
  Report &report = context.report;
  std::map<std::pair<std::string, std::optional<std::string>>, std::vector<size_t>> groups;
  for (size_t i = 0; i < anim.size(); ++i) groups[{anim[i].package, anim[i].activity}].push_back(i);
  for (const auto &[key, members] : groups) {
    if (members.size() < 2) continue;
    std::vector<size_t> keep;
    for (size_t i : members) {
      if (winsAny(anim, winner, i)) keep.push_back(i);
    }
    // No member wins when, say, the entries name no activity or give no scale. Keeping the first
    // stops the fixes from removing the whole group, and with it the listing.
    if (keep.empty()) keep.push_back(members.front());
    for (size_t i : members) {
      if (std::find(keep.begin(), keep.end(), i) != keep.end()) continue;
      report.add({anim[i].line, 0}, Severity::Warning,
                 "duplicate of " + quotedHead(key.first + "/" + key.second.value_or("*")) +
                     " at line " + std::to_string(anim[keep.back()].line) +
                     " in AnimTriggerApps: that entry lists the activity and its scales win, "
                     "this one supplies nothing",
                 FindingKind::Duplicate, key.second ? key.first + "/" + *key.second : "");
      // Attaches to the finding just added, so no other may be added in between. removal gives
      // nullopt, hence no fix, for an entry whose start tag does not close itself.
      report.items.back().fix =
          removal(context, anim[i].node, "remove the entry, which supplies nothing");
    }
  }
}

}  // namespace

void lintAnimationDuplicates(LintContext &context, const std::vector<AnimEntry> &anim) {
  Winners winner;
  Replaced replaced;
  findWinners(anim, winner, replaced);
  reportLostToAnotherPackage(context.report, anim, winner);
  reportDeadScales(context.report, anim, winner, replaced);
  reportDuplicates(context, anim, winner);
}

}  // namespace zangt::tool
