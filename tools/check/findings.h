// What zan-gt check says about a catalog: findings with a place, a severity and a kind.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <iterator>
#include <optional>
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
  MergeConflict,
  ParseStopped,
  RepairedValue,
  WildcardText,
  DeadScale,
  Shadowed,
  EncodingDeclared,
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
    {FindingKind::MergeConflict, "merge-conflict markers", "merge-conflict",
     "A merge-conflict marker: the library loads both sides"},
    {FindingKind::ParseStopped, "stopped parses", "parse-stopped",
     "The parser stops part-way: the library drops the rest of the file"},
    {FindingKind::RepairedValue, "repaired values", "repaired-value",
     "A value the parser repairs: the library holds other text than is written"},
    {FindingKind::WildcardText, "wildcard look-alikes", "wildcard-text",
     "A field whose text looks like a wildcard but is ordinary text"},
    {FindingKind::DeadScale, "scales never used", "dead-scale",
     "A scale a later entry for the same activity replaces"},
    {FindingKind::Shadowed, "entries never deciding", "shadowed",
     "An entry narrower than a package-wide entry of the same list"},
    {FindingKind::EncodingDeclared, "encoding declarations", "encoding-declaration",
     "An encoding declaration the library does not follow"},
};

constexpr bool kindsInOrder() {
  for (size_t i = 0; i < std::size(kFindingKinds); ++i) {
    if (static_cast<size_t>(kFindingKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(kindsInOrder(), "one row per FindingKind, in its order");

inline const KindSpec &specOf(FindingKind kind) { return kFindingKinds[static_cast<size_t>(kind)]; }

// One replacement in the file's bytes: `length` bytes at `offset` become `text`.
struct Edit {
  size_t offset;
  size_t length;
  std::string text;
};

// The one safe textual repair of a finding: what it does, in words, and its edits.
struct Fix {
  std::string description;
  std::vector<Edit> edits;
};

struct Finding {
  Place place;
  Severity severity;
  std::string message;
  FindingKind kind;
  // A flattened string ("package/activity") whose scales the library is asked for once it
  // has loaded the file; the answer ends the message. "" for none.
  std::string asks = {};
  std::optional<Fix> fix = {};
};

// The most of a value a finding quotes.
constexpr size_t kQuotedBytes = 200;
// A value from the file as findings quote it: 'value', or for a long one its first
// kQuotedBytes and its length: 'ppp...' (5000000 bytes).
inline std::string shown(const std::string &value) {
  if (value.size() <= kQuotedBytes) return "'" + value + "'";
  size_t cut = kQuotedBytes;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return "'" + value.substr(0, cut) + "...' (" + std::to_string(value.size()) + " bytes)";
}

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
  void add(Place place, Severity severity, std::string message, FindingKind kind,
           std::optional<Fix> fix) {
    items.push_back({place, severity, std::move(message), kind, {}, std::move(fix)});
  }
};

}  // namespace zangt::tool
