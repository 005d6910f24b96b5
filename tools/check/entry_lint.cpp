#include "check/entry_lint.h"

#include <ctype.h>

#include <algorithm>
#include <iterator>

#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>

#include "catalog/catalog_schema.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "xml/catalog_nodes.h"

namespace zangt::tool {
namespace {

using schema::kLists;
using schema::kScaleAttributes;

const std::vector<std::string> kEntryAttributes(std::begin(schema::kEntryAttributes),
                                                std::end(schema::kEntryAttributes));

// Whether the records of the list keep entry attribute `attribute` (its index), so that a DTD
// default for it reaches them.
bool keeps(const schema::ListSpec &spec, size_t attribute) {
  switch (attribute) {
    case 0:
      return true;
    case 1:
      return schema::comparesActivity(spec);
    case 2:
      return schema::comparesVersion(spec);
    default:
      return schema::readsScales(spec);
  }
}

// An entry's children are never read: entries among them are lost.
void lintEntryChildren(LintContext &context, xmlNode *entry) {
  Report &report = context.report;
  if (context.handled.count(entry)) return;
  size_t held = entriesUnder(entry);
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
    size_t inside = entriesUnder(child) + (isEntry(child) ? 1 : 0);
    if (inside) {
      report.add(placeOf(context, child), Severity::Error,
                 "element " + quoted(writtenName(child)) + " inside an entry is not read, so " +
                     entries(inside) + (inside == 1 ? " is" : " are") + " not loaded",
                 FindingKind::EntryNotLoaded);
    } else {
      report.add(placeOf(context, child), Severity::Warning,
                 "element " + quoted(writtenName(child)) +
                     " inside an entry is ignored: the library reads only the entry's attributes",
                 FindingKind::IgnoredElement);
    }
  }
}

// Values are compared byte for byte with tokens of a "/"-separated string.
void checkName(LintContext &context, const xmlNode *entry, const char *name,
               const std::string &value) {
  Place where = placeOf(context, entry, name);
  const std::string shown = std::string(name) + " " + quoted(value);
  if (value.find('/') != std::string::npos) {
    context.report.add(where, Severity::Warning,
                       shown +
                           " holds '/', which separates the fields of the host's string: it can "
                           "never match",
                       FindingKind::NeverMatches);
  } else if (std::any_of(value.begin(), value.end(), [](char c) {
               return isspace(static_cast<unsigned char>(c)) ||
                      iscntrl(static_cast<unsigned char>(c));
             })) {
    context.report.add(where, Severity::Warning,
                       shown +
                           " holds a blank or control character: names carry none and are "
                           "compared byte for byte, so it never matches what a host sends",
                       FindingKind::NeverMatches);
  } else if (!xmlCheckUTF8(reinterpret_cast<const xmlChar *>(value.c_str()))) {
    foldComplaints(context, entry, {XML_ERR_INVALID_CHAR, XML_ERR_INVALID_ENCODING});
    context.report.add(where, Severity::Warning,
                       shown +
                           " holds bytes that are not UTF-8: the library keeps them as written "
                           "and the host's strings are UTF-8, so it never matches what a host "
                           "sends",
                       FindingKind::NeverMatches);
  } else if (value == "NULL") {
    context.report.add(where, Severity::Note,
                       shown +
                           " is ordinary text, not a wildcard: only an entry without the "
                           "attribute matches every value",
                       FindingKind::NullText);
  }
}

// A version code is compared as text with the host's decimal form.
void checkVersion(LintContext &context, const xmlNode *entry, const std::string &version) {
  Place where = placeOf(context, entry, schema::kVersionCode);
  const std::string shown = std::string(schema::kVersionCode) + " " + quoted(version);
  if (version.empty()) {
    context.report.add(where, Severity::Warning,
                       "empty VersionCode: the entry can never match (leave the attribute out to "
                       "match every version)",
                       FindingKind::NeverMatches);
  } else if (version.find_first_not_of("0123456789") != std::string::npos) {
    context.report.add(where, Severity::Warning,
                       shown +
                           " is not a non-negative decimal integer: the host sends its version "
                           "code as one, so it never matches what a host sends",
                       FindingKind::NeverMatches);
  } else if (version.size() > 1 && version.front() == '0') {
    size_t digits = version.find_first_not_of('0');
    std::string host = digits == std::string::npos ? "0" : version.substr(digits);
    context.report.add(where, Severity::Warning,
                       shown + " has a leading zero: the host sends " + quoted(host) +
                           ", so it never matches what a host sends",
                       FindingKind::NeverMatches);
  }
}

// libxml2 keeps the first of an attribute written twice and complains of the second.
void checkRepeated(LintContext &context, const xmlNode *entry) {
  const std::vector<ParseError> &errors = context.parsed.errors;
  const long line = placeOf(context, entry).line;
  auto from = std::lower_bound(errors.begin(), errors.end(), line - kTagLines + 1,
                               [](const ParseError &e, long l) { return e.place.line < l; });
  for (auto e = from; e != errors.end() && e->place.line <= line; ++e) {
    if (e->code != XML_ERR_ATTRIBUTE_REDEFINED) continue;
    std::optional<std::string> kept = writtenAttribute(entry, e->name.c_str());
    // The complaint stands after the first of the two, inside this entry's start tag.
    Place first = placeOf(context, entry, e->name);
    if (!kept || first.column == 0 ||
        std::make_pair(first.line, first.column) >= std::make_pair(e->place.line, e->place.column))
      continue;
    context.folded.insert(static_cast<size_t>(e - errors.begin()));
    context.report.add(
        e->place, Severity::Warning,
        "attribute " + e->name + " is written twice: the library keeps the first, " + quoted(*kept),
        FindingKind::DuplicateAttribute);
  }
}

}  // namespace

void lintEntry(LintContext &context, EntryTally &tally, xmlNode *entry, int listId) {
  Report &report = context.report;
  const Place at = placeOf(context, entry);
  notePrefix(context, entry);
  warnManyAttributes(context, entry);
  checkRepeated(context, entry);
  const schema::ListSpec &spec = kLists[listId];
  const std::string list = spec.name;

  std::optional<std::string> package = writtenAttribute(entry, schema::kPackageName);
  // The attribute the author may have meant as PackageName, when it is missing.
  std::string meantPackage;
  for (xmlAttr *attr = entry->properties; attr && !package; attr = attr->next) {
    std::string name = textOf(attr->name);
    if (name != schema::kPackageName && (afterPrefix(name) == schema::kPackageName ||
                                         closest(name, kEntryAttributes) == schema::kPackageName))
      meantPackage = writtenName(attr->name, attr->ns);
  }

  for (xmlAttr *attr = entry->properties; attr; attr = attr->next) {
    std::string name = textOf(attr->name), shown = writtenName(attr->name, attr->ns);
    bool known =
        std::find(kEntryAttributes.begin(), kEntryAttributes.end(), name) != kEntryAttributes.end();
    Place where = placeOf(context, entry, shown);
    if (shown == meantPackage) continue;
    std::string local = afterPrefix(name);
    if (!known && std::find(kEntryAttributes.begin(), kEntryAttributes.end(), local) !=
                      kEntryAttributes.end()) {
      report.add(where, Severity::Warning,
                 "attribute " + quoted(shown) +
                     " is invisible to the loader: its prefix is not declared, so it is not " +
                     local,
                 FindingKind::PrefixedName);
    } else if (!known) {
      report.add(
          where, Severity::Warning,
          "unknown attribute " + quoted(shown) + " is ignored" + didYouMean(name, kEntryAttributes),
          FindingKind::UnknownAttribute);
    } else if (attr->ns && attr->ns->prefix) {
      report.add(where, Severity::Note,
                 quoted(shown) + " is read as " + name +
                     ": the loader compares local names and ignores the prefix",
                 FindingKind::PrefixedName);
    }
  }
  lintEntryChildren(context, entry);

  std::optional<std::string> activity = writtenAttribute(entry, schema::kActivityName);
  std::optional<std::string> version = writtenAttribute(entry, schema::kVersionCode);
  const bool comparesActivity = schema::comparesActivity(spec);
  const bool comparesVersion = schema::comparesVersion(spec);

  if (activity && !comparesActivity) {
    report.add(placeOf(context, entry, schema::kActivityName), Severity::Warning,
               "ActivityName is ignored in " + list +
                   ": the list keeps the package alone and lists only a bare package name",
               FindingKind::IgnoredAttribute);
  }
  if (version && !comparesVersion) {
    report.add(placeOf(context, entry, schema::kVersionCode), Severity::Warning,
               "VersionCode is ignored in " + list +
                   (schema::readsScales(spec)
                        ? ": the list never lists a string that carries a version code"
                        : ": the list keeps the package alone and lists only a bare package name"),
               FindingKind::IgnoredAttribute);
  }
  for (const char *scale : kScaleAttributes) {
    if (!schema::readsScales(spec) && writtenAttribute(entry, scale)) {
      report.add(placeOf(context, entry, scale), Severity::Warning,
                 std::string(scale) + " is ignored in " + list + ": only " +
                     schema::kLists[kAnimTriggerApps].name + " reads scales",
                 FindingKind::IgnoredAttribute);
    }
  }
  for (size_t a = 0; a < std::size(schema::kEntryAttributes); ++a) {
    const char *name = schema::kEntryAttributes[a];
    if (keeps(spec, a) && !written(entry, name)) {
      Unwritten &without = tally.unwritten[name];
      if (without.count++ < kLinesNamed) without.lines.push_back(at.line);
    }
  }
  if (!package) {
    std::string hint = meantPackage.empty()
                           ? ""
                           : " (did you mean 'PackageName' for " + quoted(meantPackage) + "?)";
    report.add(meantPackage.empty() ? at : placeOf(context, entry, meantPackage), Severity::Error,
               "entry without PackageName is not loaded" + hint, FindingKind::EntryNotLoaded);
    return;
  }
  if (package->empty()) {
    report.add(placeOf(context, entry, schema::kPackageName), Severity::Warning,
               "empty PackageName: the entry can never match", FindingKind::NeverMatches);
  }
  checkName(context, entry, schema::kPackageName, *package);
  if (comparesActivity && activity) {
    if (activity->empty()) {
      report.add(placeOf(context, entry, schema::kActivityName), Severity::Warning,
                 "empty ActivityName: the entry can never match (leave the attribute out to "
                 "match every activity of the package)",
                 FindingKind::NeverMatches);
    } else if (activity->front() == '.') {
      report.add(placeOf(context, entry, schema::kActivityName), Severity::Warning,
                 "ActivityName " + quoted(*activity) +
                     " starts with a dot: the host always sends the full class name, so it "
                     "never matches what a host sends (did you mean " +
                     quoted(*package + *activity) + "?)",
                 FindingKind::NeverMatches);
    }
    checkName(context, entry, schema::kActivityName, *activity);
  }
  if (comparesVersion && version) checkVersion(context, entry, *version);
  if (schema::readsScales(spec)) {
    lintScales(context, entry, *package, activity, tally.anim);
    return;
  }

  std::string key = *package;
  if (comparesActivity) key += activity ? "\x01" + *activity : "\x02";
  if (comparesVersion) key += version ? "\x01" + *version : "\x02";
  auto [previous, fresh] = tally.seen[listId].emplace(key, at.line);
  if (!fresh) {
    report.add(at, Severity::Warning,
               "duplicate of " + quoted(*package) + " at line " + std::to_string(previous->second) +
                   " in " + list + ": that entry answers first, this one is never used",
               FindingKind::Duplicate);
  }
}

std::optional<Unwritten> unwrittenBy(const EntryTally &tally, const std::string &attribute) {
  if (std::find(kEntryAttributes.begin(), kEntryAttributes.end(), attribute) ==
      kEntryAttributes.end())
    return std::nullopt;
  auto found = tally.unwritten.find(attribute);
  return found == tally.unwritten.end() ? Unwritten() : found->second;
}

}  // namespace zangt::tool
