/*
 * Checks one catalog entry at a time by running two tables of rules over a single reading of it.
 * lintEntry builds an EntryView, runs the rules that hold for any entry, and goes on to those for
 * loaded entries if there is a PackageName. Findings go to context.report, while the tally carries
 * what one entry must know of earlier ones, so a catalog's entries have to come in document order
 * with the same tally. Some rules also note in the context which parse errors they have reported
 * and which values a '<' cut short.
 */
#include "check/entry_lint.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <libxml/xmlerror.h>

#include "catalog/catalog_schema.h"
#include "check/name_lint.h"
#include "check/value_lint.h"
#include "check/value_repair.h"
#include "cli/output.h"
#include "cli/sent_strings.h"
#include "xml/catalog_nodes.h"

namespace zangt::tool {
namespace {

using schema::kLists;
using schema::kScaleAttributes;

// An entry's children are never read: entries among them are lost.
void lintEntryChildren(LintContext &context, xmlNode *entry) {
  Report &report = context.report;
  if (context.handled.count(entry)) return;
  size_t held = entriesUnder(entry);
  // An entry left open takes the entries after it as children. One finding at the open tag stands
  // for them all, and the return keeps the loop below from reporting each swallowed entry again.
  if (held && neverClosed(context, entry)) {
    report.add(
        placeOf(context, entry), Severity::Error,
        std::string(schema::kEntryName) + " is never closed: the " + entries(held) + " after it " +
            (held == 1 ? "falls inside it and is" : "fall inside it and are") + " not loaded",
        FindingKind::NeverClosed);
    foldOpenTags(context, entry);
    return;
  }
  for (xmlNode *child = entry->children; child; child = child->next) {
    if (!isElement(child)) continue;
    // Counts the child itself as well as what it holds: an entry with one entry inside gives 2,
    // and so does another element around two entries. Deeper elements get no finding of their own
    // here, since this count covers their entries.
    size_t inside = entriesUnder(child) + (isEntry(child) ? 1 : 0);
    if (inside) {
      report.add(placeOf(context, child), Severity::Error,
                 "element " + quotedHead(writtenName(child)) + " inside an entry is not read, so " +
                     entries(inside) + (inside == 1 ? " is" : " are") + " not loaded",
                 FindingKind::EntryNotLoaded);
    } else {
      report.add(placeOf(context, child), Severity::Warning,
                 "element " + quotedHead(writtenName(child)) +
                     " inside an entry is ignored: the library reads only the entry's attributes",
                 FindingKind::IgnoredElement);
    }
  }
}

// Values are compared byte for byte with tokens of a "/"-separated string.
void checkName(LintContext &context, const xmlNode *entry, const char *name,
               const std::string &value) {
  lintRepairedValue(context, entry, name, value);
  lintName(context, entry, name, value);
}

// A version code is compared as text with the system process's decimal form.
void checkVersion(LintContext &context, const xmlNode *entry, const std::string &version) {
  Place where = placeOf(context, entry, schema::kVersionCode);
  lintRepairedValue(context, entry, schema::kVersionCode, version);
  const std::string named = std::string(schema::kVersionCode) + " " + quotedHead(version);
  // The order of these tests matters, and at most one gives a finding. Empty text must be caught
  // first because it would pass the digits test, and the tests after that one rely on having
  // nothing but digits.
  if (version.empty()) {
    context.report.add(where, Severity::Warning,
                       "empty VersionCode: the entry can never match (leave the attribute out to "
                       "match every version)",
                       FindingKind::NeverMatches);
  } else if (version.find_first_not_of("0123456789") != std::string::npos) {
    // Signs and spaces end up here too: "+5", "-1" and "7 " all hold something other than a digit.
    context.report.add(where, Severity::Warning,
                       named +
                           " is not a non-negative decimal integer: the host sends its version "
                           "code as one, so it never matches what a host sends",
                       FindingKind::NeverMatches);
  } else if (version.size() > 1 && version.front() == '0') {
    // For "007" the first other digit is at 2, which leaves "7". For "000" there is none, so the
    // text sent is "0". A plain "0" is not caught, as the branch asks for more than one character.
    size_t digits = version.find_first_not_of('0');
    std::string sent = digits == std::string::npos ? "0" : version.substr(digits);
    context.report.add(where, Severity::Warning,
                       named + " has a leading zero: the host sends " + quotedHead(sent) +
                           ", so it never matches what a host sends",
                       FindingKind::NeverMatches,
                       valueFix(context, entry, schema::kVersionCode, version, sent,
                                "write " + quotedHead(sent) + " for " + quotedHead(version)));
  } else if (version.size() > kLongestVersion.size() ||
             (version.size() == kLongestVersion.size() && version > kLongestVersion)) {
    // Compared as text, so that a number too big for 64 bits can't overflow. A longer text is a
    // larger number because leading zeros were caught above, and between texts of equal length the
    // order of the characters is the order of the numbers.
    context.report.add(where, Severity::Warning,
                       named + " is past the largest version code a host sends, " +
                           std::string(kLongestVersion) +
                           " (a version code is a 64-bit signed number), so it never matches "
                           "what a host sends",
                       FindingKind::NeverMatches);
  }
}

// libxml2 keeps the first of an attribute written twice and complains of the second.
void checkRepeated(LintContext &context, const xmlNode *entry) {
  // The binary search below needs these errors sorted by line.
  const ParseErrors &errors = context.parsed.errors;
  const long line = placeOf(context, entry).line;
  auto from = std::lower_bound(errors.begin(), errors.end(), line - kTagLines + 1,
                               [](const ParseError &e, long l) { return e.place.line < l; });
  for (auto e = from; e != errors.end() && e->place.line <= line; ++e) {
    if (e->code != XML_ERR_ATTRIBUTE_REDEFINED) continue;
    std::optional<std::string> kept = writtenAttribute(entry, e->name);
    // The complaint stands after the first of the two, inside this entry's start tag.
    Place first = placeOf(context, entry, e->name);
    // The window can also hold complaints about neighbouring entries. One that stands before this
    // entry's own attribute of that name belongs to an earlier tag and is passed over, as is one
    // whose attribute is missing here or has no known column.
    if (!kept || first.column == 0 ||
        std::make_pair(first.line, first.column) >= std::make_pair(e->place.line, e->place.column))
      continue;
    // Kept as an index into the list of errors, so that list must not be reordered afterwards.
    context.folded.insert(static_cast<size_t>(e - errors.begin()));
    context.report.add(e->place, Severity::Warning,
                       "attribute " + std::string(e->name) +
                           " is written twice: the library keeps the first, " + quotedHead(*kept),
                       FindingKind::DuplicateAttribute);
  }
}

// One entry as its rules read it.
struct EntryView {
  xmlNode *node;
  WhiteListId listId;
  // Refers into the kLists table and copies nothing.
  const schema::ListSpec &spec;
  Place at;
  // nullopt means the attribute isn't written, which differs from empty: without a VersionCode an
  // entry matches every version, with an empty one it can never match.
  std::optional<std::string> package, activity, version;
  // The attribute the author may have meant as PackageName, when it is missing.
  std::string meantPackage;
};

EntryView readEntry(LintContext &context, xmlNode *entry, WhiteListId listId) {
  EntryView view{entry,
                 listId,
                 kLists[listId],
                 placeOf(context, entry),
                 writtenAttribute(entry, schema::kPackageName),
                 writtenAttribute(entry, schema::kActivityName),
                 writtenAttribute(entry, schema::kVersionCode),
                 {}};
  // Looked for when PackageName is missing and not otherwise, so an empty meantPackage means
  // either that the name is there or that nothing resembles it.
  if (!view.package) view.meantPackage = meantPackageName(entry);
  return view;
}

// Attributes written where the list does not read them.
void lintIgnoredAttributes(LintContext &context, EntryTally &, const EntryView &entry) {
  // Runs before the test for a package, so an entry that isn't loaded still hears of its ignored
  // attributes.
  const std::string list = entry.spec.name;
  const bool readsScales = schema::readsScales(entry.spec);
  const char *const packageAlone =
      ": the list keeps the package alone and lists only a bare package name";
  if (entry.activity && !schema::comparesActivity(entry.spec)) {
    context.report.add(placeOf(context, entry.node, schema::kActivityName), Severity::Warning,
                       "ActivityName is ignored in " + list + packageAlone,
                       FindingKind::IgnoredAttribute);
  }
  // A list that reads scales and one that keeps the package alone ignore the version for different
  // reasons, and the message gives the one that applies.
  if (entry.version && !schema::comparesVersion(entry.spec)) {
    context.report.add(
        placeOf(context, entry.node, schema::kVersionCode), Severity::Warning,
        "VersionCode is ignored in " + list +
            (readsScales ? ": the list never lists a string that carries a version code"
                         : packageAlone),
        FindingKind::IgnoredAttribute);
  }
  for (const char *scale : kScaleAttributes) {
    if (!readsScales && writtenAttribute(entry.node, scale)) {
      context.report.add(placeOf(context, entry.node, scale), Severity::Warning,
                         std::string(scale) + " is ignored in " + list + ": only " +
                             schema::kLists[kAnimTriggerApps].name + " reads scales",
                         FindingKind::IgnoredAttribute);
    }
  }
}

void lintMissingPackage(LintContext &context, EntryTally &, const EntryView &entry) {
  if (entry.package) return;
  const std::string &meant = entry.meantPackage;
  std::string hint =
      meant.empty() ? "" : " (did you mean 'PackageName' for " + quotedHead(meant) + "?)";
  // The finding stands at the misnamed attribute when there is one, where the rename is to be
  // made, and otherwise at the entry.
  context.report.add(meant.empty() ? entry.at : placeOf(context, entry.node, meant),
                     Severity::Error, "entry without PackageName is not loaded" + hint,
                     FindingKind::EntryNotLoaded,
                     renameAttribute(context, entry.node, meant, schema::kPackageName));
}

void lintPackage(LintContext &context, EntryTally &, const EntryView &entry) {
  lintLength(context, entry.node, entry.spec, *entry.package, entry.activity, entry.version);
  // An empty name is not a missing one: the library loads the entry, so this is a warning and the
  // rules after it still run.
  if (entry.package->empty()) {
    context.report.add(placeOf(context, entry.node, schema::kPackageName), Severity::Warning,
                       "empty PackageName: the entry can never match", FindingKind::NeverMatches);
  }
  checkName(context, entry.node, schema::kPackageName, *entry.package);
}

void lintActivity(LintContext &context, EntryTally &, const EntryView &entry) {
  // When the list doesn't compare activities, lintIgnoredAttributes has already warned, and
  // checking the value would add noise.
  if (!schema::comparesActivity(entry.spec) || !entry.activity) return;
  const std::string &activity = *entry.activity;
  Place where = placeOf(context, entry.node, schema::kActivityName);
  if (activity.empty()) {
    context.report.add(where, Severity::Warning,
                       "empty ActivityName: the entry can never match (leave the attribute out "
                       "to match every activity of the package)",
                       FindingKind::NeverMatches);
  } else if (activity.front() == '.' && !looksLikeAPattern(activity)) {
    // For package com.example.app and activity .Main the suggestion is com.example.app.Main. It is
    // offered as a question without a fix. A value that looks like a pattern doesn't get this
    // finding.
    context.report.add(where, Severity::Warning,
                       "ActivityName " + quotedHead(activity) +
                           " starts with a dot: the host always sends the full class name, so "
                           "it never matches what a host sends (did you mean " +
                           quotedHead(*entry.package + activity) + "?)",
                       FindingKind::NeverMatches);
  }
  checkName(context, entry.node, schema::kActivityName, activity);
}

void lintVersion(LintContext &context, EntryTally &, const EntryView &entry) {
  if (schema::comparesVersion(entry.spec) && entry.version)
    checkVersion(context, entry.node, *entry.version);
}

void lintEntryScales(LintContext &context, EntryTally &tally, const EntryView &entry) {
  // tally.anim is handed on from entry to entry, so scales can be judged against those of earlier
  // entries.
  if (schema::readsScales(entry.spec))
    lintScales(context, entry.node, *entry.package, entry.activity, tally.anim);
}

// An entry whose fields, as the list compares them, an earlier entry already has. Scale
// entries have rules of their own.
void lintDuplicate(LintContext &context, EntryTally &tally, const EntryView &entry) {
  if (schema::readsScales(entry.spec)) return;
  // Builds the key from just the fields this list compares. \x01 goes before a written field and
  // \x02 stands for a missing one, so missing and empty stay apart, and XML allows neither
  // character in a value. Package a.b with activity C and no version becomes a.b, \x01, C, \x02
  // where both fields are compared. Entries that differ in an ignored attribute alone share a key
  // and count as duplicates.
  std::string key = *entry.package;
  if (schema::comparesActivity(entry.spec))
    key += entry.activity ? "\x01" + *entry.activity : "\x02";
  if (schema::comparesVersion(entry.spec)) key += entry.version ? "\x01" + *entry.version : "\x02";
  auto [previous, fresh] = tally.seen[entry.listId].emplace(key, entry.at.line);
  if (fresh) {
    // Duplicates are kept out of `compared`, and a field the list ignores is stored as missing, so
    // what is kept is what the list goes by.
    tally.compared[entry.listId].push_back(
        {*entry.package, schema::comparesActivity(entry.spec) ? entry.activity : std::nullopt,
         schema::comparesVersion(entry.spec) ? entry.version : std::nullopt, entry.at.line});
  } else {
    context.report.add(entry.at, Severity::Warning,
                       "duplicate of " + quotedHead(*entry.package) + " at line " +
                           std::to_string(previous->second) + " in " + entry.spec.name +
                           ": that entry answers first, this one is never used",
                       FindingKind::Duplicate,
                       removal(context, entry.node, "remove the duplicate entry"));
  }
}

// A '<' that ends a value starts markup: the element the parser makes of it is the entry's next
// sibling, and what it swallows is that '<''s doing.
void noteCutValues(LintContext &context, EntryTally &, const EntryView &entry) {
  const StartTag *tag = tagOf(context, entry.node);
  if (!tag) return;
  // Text between the two tags is a node as well, so it is stepped over to reach the next element.
  const xmlNode *next = entry.node->next;
  while (next && !isElement(next)) next = next->next;
  if (!next) return;
  for (const auto &[name, attribute] : tag->attributes) {
    // The place noted is just past the last character of the value, where the '<' stands, and it
    // is filed under the element that '<' began.
    if (attribute.cutByTag)
      context.cutValues[next] = {
          name, placeAfter(context.parsed.text, attribute.place, attribute.nameOffset,
                           attribute.valueOffset + attribute.valueLength)};
  }
}

using EntryRule = void (*)(LintContext &, EntryTally &, const EntryView &);

// Every entry's rules, in the order they make their findings.
const EntryRule kEveryEntry[] = {
    [](LintContext &context, EntryTally &, const EntryView &entry) {
      notePrefix(context, entry.node);
    },
    [](LintContext &context, EntryTally &, const EntryView &entry) {
      checkRepeated(context, entry.node);
    },
    [](LintContext &context, EntryTally &, const EntryView &entry) {
      lintAttributeNames(context, entry.node, entry.spec, entry.meantPackage);
    },
    [](LintContext &context, EntryTally &, const EntryView &entry) {
      lintEntryChildren(context, entry.node);
    },
    noteCutValues,
    lintIgnoredAttributes,
    lintMissingPackage,
};
// The rules of an entry the library loads: one with a PackageName.
const EntryRule kLoadedEntry[] = {lintPackage, lintActivity, lintVersion, lintEntryScales,
                                  lintDuplicate};

}  // namespace

// `listId` must be a valid index into the list table, as readEntry uses it unchecked. Findings at
// the same place are printed in the order made, so the order of the two rule tables shows in the
// output.
void lintEntry(LintContext &context, EntryTally &tally, xmlNode *entry, int listId) {
  const EntryView view = readEntry(context, entry, static_cast<WhiteListId>(listId));
  for (EntryRule rule : kEveryEntry) rule(context, tally, view);
  // The rules below dereference view.package without a test of their own, so this return must stay
  // ahead of them.
  if (!view.package) return;
  for (EntryRule rule : kLoadedEntry) rule(context, tally, view);
}

}  // namespace zangt::tool
