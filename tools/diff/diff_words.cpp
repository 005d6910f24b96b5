/*
 * Builds the phrases both diff formats share, from list ids, patterns, scale values and counts.
 * Two tables supply the wording, one by list id and one by change kind, and the functions pick
 * from them without keeping any state. Catalog values pass through shownValue(), so they appear
 * quoted, while the tool's own words, such as * or "not listed", do not.
 */
#include "diff/diff_words.h"

#include <iterator>
#include <string>

#include "catalog/catalog_schema.h"
#include "cli/output.h"

namespace zangt::tool {
namespace {

// What an app listed in each list gets from the system process, by list id.
const char *const kGets[kWhiteListCount] = {"resolution override", "the profile", "colocation",
                                            "catalog scales", "network value 0"};

// By AppChangeKind: the verb for one app and for several.
struct Verb {
  // `kind` is the word JSON uses; `one` and `many` agree with the app count in the summary.
  const char *kind, *one, *many;
};
// Indexed by AppChangeKind, so the rows must keep the enum's order; the assertion checks just
// their number.
const Verb kVerbs[] = {{"gained", "gains", "gain"},
                       {"lost", "loses", "lose"},
                       {"changed", "changes where it gets", "change where they get"}};
static_assert(std::size(kVerbs) == kAppChangeKindCount, "a verb for every AppChangeKind");

std::string fieldText(const Field &field) { return field ? shownValue(*field) : "*"; }

// "'com.game.Main' version '77'", "any activity", "'com.game.Main' (any version)", "listed".
std::string patternText(WhiteListId list, const Pattern &pattern) {
  // Such a list matches by package alone, so there is no field to show.
  if (!comparesActivity(list)) return "listed";
  std::string activity = pattern.activity ? shownValue(*pattern.activity) : "any activity";
  if (!comparesVersion(list)) return activity;
  if (pattern.version) return activity + " version " + shownValue(*pattern.version);
  return pattern.activity ? activity + " (any version)" : activity;
}

}  // namespace

std::string shownValue(const std::string &value) { return quoted(printable(value)); }

std::string reachText(WhiteListId list, const std::vector<Pattern> &reach, size_t limit) {
  if (reach.empty()) return "not listed";
  std::string text;
  for (size_t k = 0; k < reach.size() && k < limit; ++k)
    text += (k ? ", " : "") + patternText(list, reach[k]);
  if (reach.size() > limit) text += " and " + std::to_string(reach.size() - limit) + " more";
  return text;
}

std::string entryText(WhiteListId list, const ListEntry &entry) {
  std::string text = shownValue(entry.package);
  if (comparesActivity(list)) text += "/" + fieldText(entry.activity);
  if (comparesVersion(list)) text += "/" + fieldText(entry.version);
  return text;
}

// An index outside the table gives "?" instead of reading past its end.
const char *scaleName(int type) {
  return type >= 0 && type < static_cast<int>(schema::kScaleTypeCount)
             ? schema::kScaleTypeNames[type]
             : "?";
}

std::string scaleText(const ScaleValue &value) {
  return value.given ? formatFloat(callerValue(value)) : "none";
}

std::string summaryLine(const DiffCounts &counts) {
  std::string parts;
  for (WhiteListId list = 0; list < kWhiteListCount; ++list) {
    for (size_t kind = 0; kind < kAppChangeKindCount; ++kind) {
      size_t n = counts.lists[list][kind];
      // Zero counts are skipped, so the first part written takes ": " and later ones ", ". Without
      // any parts the line reads like "0 apps change; 0 scales change".
      if (n == 0) continue;
      parts += (parts.empty() ? ": " : ", ") + std::to_string(n) + " " +
               (n == 1 ? kVerbs[kind].one : kVerbs[kind].many) + " " + kGets[list];
    }
  }
  return counted(counts.apps, "app changes", "apps change") + parts + "; " +
         counted(counts.scales, "scale changes", "scales change");
}

const char *changeWord(AppChangeKind kind) { return kVerbs[static_cast<int>(kind)].kind; }

}  // namespace zangt::tool
