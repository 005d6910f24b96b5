// What zan-gt check says about a catalog: findings with a place, a severity and a kind.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "xml/place.h"

namespace zangt::tool {

enum class Severity { Error, Warning, Note };
// By Severity: the word the text and JSON print, which is also the SARIF level.
inline constexpr const char *kSeverityWords[] = {"error", "warning", "note"};
inline const char *severityWord(Severity severity) {
  return kSeverityWords[static_cast<size_t>(severity)];
}

// What a finding is one of: the cap line counts them, SARIF names a rule for each.
enum class FindingKind {
  Refusal,
  Unreadable,
  ParserMessage,
  EntryNotLoaded,
  NeverClosed,
  DtdDefault,
  UnknownElement,
  IgnoredElement,
  IgnoredAttribute,
  UnknownAttribute,
  PrefixedName,
  NeverMatches,
  NullText,
  DuplicateAttribute,
  ManyAttributes,
  ScaleValue,
  EntryWithoutActivity,
  EntryWithoutScales,
  ScaleReplaced,
  Duplicate,
};

struct KindSpec {
  FindingKind kind;
  const char *plural;       // "... and 5 more duplicates"
  const char *rule;         // SARIF ruleId
  const char *description;  // SARIF shortDescription
};

// One row per FindingKind, in its order.
inline constexpr KindSpec kFindingKinds[] = {
    {FindingKind::Refusal, "refusals", "rejected", "The library rejects the catalog"},
    {FindingKind::Unreadable, "unreadable files", "unreadable",
     "A named file that cannot be read as a catalog"},
    {FindingKind::ParserMessage, "parser messages", "parser-message",
     "The XML parser's complaint about the markup"},
    {FindingKind::EntryNotLoaded, "entries not loaded", "entry-not-loaded",
     "An entry the file holds that the library does not load"},
    {FindingKind::NeverClosed, "elements never closed", "never-closed",
     "An element left open swallows what follows it"},
    {FindingKind::DtdDefault, "DTD defaults", "dtd-default",
     "An <!ATTLIST> default, which the library ignores"},
    {FindingKind::UnknownElement, "unknown elements", "unknown-element",
     "An element the loader does not know"},
    {FindingKind::IgnoredElement, "ignored elements", "ignored-element",
     "An element inside an entry, never read"},
    {FindingKind::IgnoredAttribute, "ignored attributes", "ignored-attribute",
     "An attribute the list does not read"},
    {FindingKind::UnknownAttribute, "unknown attributes", "unknown-attribute",
     "An attribute the loader does not know"},
    {FindingKind::PrefixedName, "prefixed names", "prefixed-name",
     "A namespace prefix on a name the loader compares"},
    {FindingKind::NeverMatches, "values that never match", "never-matches",
     "A value no string a host sends can match"},
    {FindingKind::NullText, "NULL texts", "null-text",
     "A field whose text is NULL, which is not a wildcard"},
    {FindingKind::DuplicateAttribute, "duplicated attributes", "duplicate-attribute",
     "An attribute written twice on one element"},
    {FindingKind::ManyAttributes, "elements with many attributes", "many-attributes",
     "An element whose attribute count makes the parser's duplicate check slow"},
    {FindingKind::ScaleValue, "scale values", "scale-value",
     "A scale text the host gets as something other than it looks"},
    {FindingKind::EntryWithoutActivity, "entries without ActivityName", "anim-without-activity",
     "An AnimTriggerApps entry that lists every activity but supplies no scale"},
    {FindingKind::EntryWithoutScales, "entries without scales", "anim-without-scales",
     "An AnimTriggerApps entry without a scale attribute"},
    {FindingKind::ScaleReplaced, "scales replaced", "scale-replaced",
     "A scale that replaces another package's for the same activity"},
    {FindingKind::Duplicate, "duplicates", "duplicate", "An entry that another one answers for"},
};

constexpr bool kindsInOrder() {
  for (size_t i = 0; i < std::size(kFindingKinds); ++i) {
    if (static_cast<size_t>(kFindingKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(kindsInOrder(), "one row per FindingKind, in its order");

inline const KindSpec &specOf(FindingKind kind) { return kFindingKinds[static_cast<size_t>(kind)]; }

struct Finding {
  Place place;
  Severity severity;
  std::string message;
  FindingKind kind;
  // A flattened string ("package/activity") whose scales the library is asked for once it
  // has loaded the file; the answer ends the message. "" for none.
  std::string asks = {};
};

// How many of `findings` are of `severity`.
inline size_t countOf(const std::vector<Finding> &findings, Severity severity) {
  return static_cast<size_t>(std::count_if(
      findings.begin(), findings.end(), [&](const Finding &f) { return f.severity == severity; }));
}

// Findings in the order they were made.
struct Report {
  std::vector<Finding> items;
  void add(Place place, Severity severity, std::string message, FindingKind kind,
           std::string asks = {}) {
    items.push_back({place, severity, std::move(message), kind, std::move(asks)});
  }
};

}  // namespace zangt::tool
