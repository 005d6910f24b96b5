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

// Tables by Severity or FindingKind have a row for each, as their static_asserts hold: a kind
// without its row would be written past.
enum class Severity { Error, Warning, Note, Count };
constexpr size_t kSeverityCount = static_cast<size_t>(Severity::Count);
// By Severity: the word the text and JSON print, which is also the SARIF level.
inline constexpr const char *kSeverityWords[] = {"error", "warning", "note"};
static_assert(std::size(kSeverityWords) == kSeverityCount, "a word for every severity");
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
  UnknownElement,
  IgnoredElement,
  IgnoredAttribute,
  UnknownAttribute,
  PrefixedName,
  NeverMatches,
  NullText,
  DuplicateAttribute,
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
  CommentCut,
  Spelling,
  NotInstalled,
  InstalledVersion,
  UnusedOnDevice,
  DeviceUnknown,
  Count
};
constexpr size_t kFindingKindCount = static_cast<size_t>(FindingKind::Count);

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
    {FindingKind::ScaleValue, "scale values", "scale-value",
     "A scale text the host gets as something other than it looks"},
    {FindingKind::EntryWithoutActivity, "entries without ActivityName", "anim-without-activity",
     "An AnimTriggerApps entry that lists every activity but supplies no scale"},
    {FindingKind::EntryWithoutScales, "entries without scales", "anim-without-scales",
     "An AnimTriggerApps entry without a scale attribute"},
    {FindingKind::ScaleReplaced, "scales lost to another package", "scale-replaced",
     "A scale another package's entry for the same activity replaces: it never reaches its host"},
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
    {FindingKind::CommentCut, "comments cut short", "comment-cut",
     "A character XML does not allow ends a comment early: the library loads what follows"},
    {FindingKind::Spelling, "packages in two cases", "package-spelling",
     "One package written in another case in two lists"},
    {FindingKind::NotInstalled, "entries for apps not installed", "not-installed",
     "An entry for a package none of the reported devices has installed"},
    {FindingKind::InstalledVersion, "versions not installed", "installed-version",
     "A VersionCode that the version installed on a reported device does not match"},
    {FindingKind::UnusedOnDevice, "lists deciding nothing on a device", "unused-on-device",
     "A list whose entries a device's properties leave deciding nothing"},
    {FindingKind::DeviceUnknown, "reports that cannot tell", "device-unknown",
     "A bug report without the package dump or the properties a finding needs"},
};

constexpr bool kindsInOrder() {
  for (size_t i = 0; i < std::size(kFindingKinds); ++i) {
    if (static_cast<size_t>(kFindingKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(std::size(kFindingKinds) == kFindingKindCount, "a row for every FindingKind");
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
inline std::string quotedHead(const std::string &value) {
  if (value.size() <= kQuotedBytes) return "'" + value + "'";
  size_t cut = kQuotedBytes;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return "'" + value.substr(0, cut) + "...' (" + std::to_string(value.size()) + " bytes)";
}

// The order check prints findings in: by line, then column; as made within a place (a stable
// sort).
inline bool beforeInLines(const Finding &a, const Finding &b) {
  return a.place.line != b.place.line ? a.place.line < b.place.line
                                      : a.place.column < b.place.column;
}

// Every finding made, counted by kind and by severity.
struct FindingCounts {
  size_t ofKind[kFindingKindCount] = {};
  size_t ofSeverity[kSeverityCount] = {};
  void count(const Finding &finding) {
    ++ofKind[static_cast<size_t>(finding.kind)];
    ++ofSeverity[static_cast<size_t>(finding.severity)];
  }
  void add(const FindingCounts &other) {
    for (size_t i = 0; i < kFindingKindCount; ++i) ofKind[i] += other.ofKind[i];
    for (size_t i = 0; i < kSeverityCount; ++i) ofSeverity[i] += other.ofSeverity[i];
  }
};

// How many findings of one kind a report keeps, the first in line order: more than any output
// shows of a kind, and one more, whose place orders the lines that count the rest.
constexpr size_t kKeptPerKind = 1001;

// Findings in the order they were made. A large broken file makes millions of one kind, which
// no output shows: past a few thousand, only the first kKeptPerKind of each kind in line order
// stay (and, with `keepEveryFix`, every finding that has a fix); `counts` counts them all.
struct Report {
  std::vector<Finding> items;
  FindingCounts counts;
  bool keepEveryFix = false;
  void add(Place place, Severity severity, std::string message, FindingKind kind,
           std::string asks = {}) {
    push({place, severity, std::move(message), kind, std::move(asks)});
  }
  void add(Place place, Severity severity, std::string message, FindingKind kind,
           std::optional<Fix> fix) {
    push({place, severity, std::move(message), kind, {}, std::move(fix)});
  }

 private:
  // Findings held before the first thinning; each thinning doubles the next threshold over what
  // stays, so that the work stays linear in the findings made.
  static constexpr size_t kThinAt = 8 * kKeptPerKind;
  void push(Finding finding);
  // Keeps the first kKeptPerKind of each kind in line order (and every fix when asked).
  void thin();
  size_t thinAt_ = kThinAt;
};

}  // namespace zangt::tool
