#include "check/entry_lint.h"

#include <ctype.h>

#include <algorithm>
#include <iterator>

#include "catalog/catalog_schema.h"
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
  size_t held = entriesUnder(entry);
  if (held && neverClosed(context, entry)) {
    report.add(placeOf(context, entry), Severity::Error,
               std::string(schema::kEntryName) + " is never closed: the " + entries(held) +
                   " after it fall inside it and " + (held == 1 ? "is" : "are") + " not loaded",
               "elements never closed");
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
                 "entries not loaded");
    } else {
      report.add(placeOf(context, child), Severity::Warning,
                 "element " + quoted(writtenName(child)) +
                     " inside an entry is ignored: the library reads only the entry's attributes",
                 "ignored elements");
    }
  }
}

// Values are compared byte for byte with tokens of a "/"-separated string.
void checkName(LintContext &context, const xmlNode *entry, const char *name,
               const std::string &value) {
  Place where = placeOf(context, entry, name);
  if (value.find('/') != std::string::npos) {
    context.report.add(where, Severity::Warning,
                       std::string(name) + " " + quoted(value) +
                           " holds '/', which separates the fields of the host's string: it can "
                           "never match",
                       "values that never match");
  } else if (std::any_of(value.begin(), value.end(), [](char c) {
               return isspace(static_cast<unsigned char>(c)) ||
                      iscntrl(static_cast<unsigned char>(c));
             })) {
    context.report.add(where, Severity::Warning,
                       std::string(name) + " " + quoted(value) +
                           " holds a blank or control character: names carry none and are "
                           "compared byte for byte, so it can never match",
                       "values that never match");
  }
}

}  // namespace

void lintEntry(LintContext &context, EntryTally &tally, xmlNode *entry, int listId) {
  Report &report = context.report;
  const Place at = placeOf(context, entry);
  notePrefix(context, entry);
  const schema::ListSpec &spec = kLists[listId];
  const std::string list = spec.name;

  std::optional<std::string> package = attribute(entry, schema::kPackageName);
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
                 "prefixed names");
    } else if (!known) {
      report.add(
          where, Severity::Warning,
          "unknown attribute " + quoted(shown) + " is ignored" + didYouMean(name, kEntryAttributes),
          "unknown attributes");
    } else if (attr->ns && attr->ns->prefix) {
      report.add(where, Severity::Note,
                 quoted(shown) + " is read as " + name +
                     ": the loader compares local names and ignores the prefix",
                 "prefixed names");
    }
  }
  lintEntryChildren(context, entry);

  std::optional<std::string> activity = attribute(entry, schema::kActivityName);
  std::optional<std::string> version = attribute(entry, schema::kVersionCode);
  const bool comparesActivity = schema::comparesActivity(spec);
  const bool comparesVersion = schema::comparesVersion(spec);

  if (activity && !comparesActivity) {
    report.add(placeOf(context, entry, schema::kActivityName), Severity::Warning,
               "ActivityName is ignored in " + list +
                   ": the list keeps the package alone and lists only a bare package name",
               "ignored attributes");
  }
  if (version && !comparesVersion) {
    report.add(placeOf(context, entry, schema::kVersionCode), Severity::Warning,
               "VersionCode is ignored in " + list +
                   (schema::readsScales(spec)
                        ? ": the list never lists a string that carries a version code"
                        : ": the list keeps the package alone and lists only a bare package name"),
               "ignored attributes");
  }
  for (const char *scale : kScaleAttributes) {
    if (!schema::readsScales(spec) && attribute(entry, scale)) {
      report.add(placeOf(context, entry, scale), Severity::Warning,
                 std::string(scale) + " is ignored in " + list + ": only " +
                     schema::kLists[kAnimTriggerApps].name + " reads scales",
                 "ignored attributes");
    }
  }
  for (size_t a = 0; a < std::size(schema::kEntryAttributes); ++a) {
    const char *name = schema::kEntryAttributes[a];
    if (keeps(spec, a) && !written(entry, name)) ++tally.unwritten[name];
  }
  if (!package) {
    std::string hint = meantPackage.empty()
                           ? ""
                           : " (did you mean 'PackageName' for " + quoted(meantPackage) + "?)";
    report.add(meantPackage.empty() ? at : placeOf(context, entry, meantPackage), Severity::Error,
               "entry without PackageName is not loaded" + hint, "entries not loaded");
    return;
  }
  if (package->empty()) {
    report.add(placeOf(context, entry, schema::kPackageName), Severity::Warning,
               "empty PackageName: the entry can never match", "values that never match");
  }
  checkName(context, entry, schema::kPackageName, *package);
  if (comparesActivity && activity) {
    if (activity->empty()) {
      report.add(placeOf(context, entry, schema::kActivityName), Severity::Warning,
                 "empty ActivityName: the entry can never match (leave the attribute out to "
                 "match every activity of the package)",
                 "values that never match");
    } else if (activity->front() == '.') {
      report.add(placeOf(context, entry, schema::kActivityName), Severity::Warning,
                 "ActivityName " + quoted(*activity) +
                     " starts with a dot: the host always sends the full class name, so it "
                     "can never match (did you mean " +
                     quoted(*package + *activity) + "?)",
                 "values that never match");
    }
    checkName(context, entry, schema::kActivityName, *activity);
  }
  if (comparesVersion && version) {
    if (version->empty()) {
      report.add(placeOf(context, entry, schema::kVersionCode), Severity::Warning,
                 "empty VersionCode: the entry can never match (leave the attribute out to "
                 "match every version)",
                 "values that never match");
    } else if (version->find_first_not_of("0123456789") != std::string::npos) {
      report.add(placeOf(context, entry, schema::kVersionCode), Severity::Warning,
                 "VersionCode " + quoted(*version) +
                     " is not a non-negative decimal integer: the host sends its version "
                     "code as one, so it can never match",
                 "values that never match");
    }
  }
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
               "duplicates");
  }
}

std::optional<size_t> changedByDefault(const EntryTally &tally, const std::string &attribute) {
  if (std::find(kEntryAttributes.begin(), kEntryAttributes.end(), attribute) ==
      kEntryAttributes.end())
    return std::nullopt;
  auto counted = tally.unwritten.find(attribute);
  return counted == tally.unwritten.end() ? 0 : counted->second;
}

}  // namespace zangt::tool
