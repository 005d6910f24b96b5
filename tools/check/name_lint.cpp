/*
 * Checks the attribute names of an entry against the names the loader reads, and builds the
 * renames that correct them. meantPackageName picks out the attribute that may stand in for
 * PackageName; lintAttributeNames takes that name, skips the attribute and sorts the others into
 * undeclared prefix, unknown name or declared prefix. Names are handled in two forms: the parser's
 * name for comparing, and the name as written for messages and for finding the text to edit.
 */
#include "check/name_lint.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "catalog/catalog_schema.h"
#include "cli/suggestions.h"
#include "xml/catalog_nodes.h"

namespace zangt::tool {
namespace {

// schema::kEntryAttributes as the words a misspelt name is matched against.
const std::vector<std::string> kAttributeWords(std::begin(schema::kEntryAttributes),
                                               std::end(schema::kEntryAttributes));

}  // namespace

bool isKnownAttribute(const std::string &name) {
  return std::find(kAttributeWords.begin(), kAttributeWords.end(), name) != kAttributeWords.end();
}

// The loop does not stop at a match, so of several candidates the last in attribute order is
// returned.
std::string meantPackageName(const xmlNode *entry) {
  std::string meant;
  for (xmlAttr *attr = entry->properties; attr; attr = attr->next) {
    std::string name = textOf(attr->name);
    if (name != schema::kPackageName && (afterPrefix(name) == schema::kPackageName ||
                                         closest(name, kAttributeWords) == schema::kPackageName))
      meant = writtenName(attr->name, attr->ns);
  }
  return meant;
}

std::optional<Fix> renameAttribute(LintContext &context, const xmlNode *element,
                                   const std::string &from, const std::string &to) {
  // An empty `to` arrives when meantName found no single word. A name already on the element is
  // refused because XML forbids the same attribute twice in one tag.
  if (from.empty() || to.empty() || written(element, to.c_str())) return std::nullopt;
  const AttributeText *attribute = attributeText(context, element, from);
  if (!attribute) return std::nullopt;
  // The edit replaces just the name's bytes, so the value and its quotes stay as typed.
  return fixOf("rename " + quotedHead(from) + " to " + quotedHead(to),
               editAt(context, attribute->nameOffset, attribute->nameLength, to));
}

void lintAttributeNames(LintContext &context, const xmlNode *entry, const schema::ListSpec &spec,
                        const std::string &meantPackage) {
  for (xmlAttr *attr = entry->properties; attr; attr = attr->next) {
    std::string name = textOf(attr->name), written = writtenName(attr->name, attr->ns);
    if (written == meantPackage) continue;
    Place where = placeOf(context, entry, written);
    std::string local = afterPrefix(name);
    // libxml2 leaves an undeclared prefix inside the attribute's name: with no xmlns:x,
    // x:ActivityName arrives whole, fails the first test and passes the second once the prefix is
    // off.
    if (!isKnownAttribute(name) && isKnownAttribute(local)) {
      context.report.add(where, Severity::Warning,
                         "attribute " + quotedHead(written) +
                             " is invisible to the loader: its prefix is not declared, so it is "
                             "not " +
                             local,
                         FindingKind::PrefixedName);
    } else if (!isKnownAttribute(name)) {
      const std::string meant = meantName(name, kAttributeWords);
      // Without the field it meant, a compared field is a wildcard: the entry reaches further.
      std::string wider;
      // The call is qualified because the local string `written` hides the function. When the
      // right name is on the entry too, the field is still compared and nothing widens.
      if (!zangt::tool::written(entry, meant.c_str())) {
        if (meant == schema::kActivityName && schema::comparesActivity(spec))
          wider = ": without ActivityName, the entry covers every activity of its package";
        if (meant == schema::kVersionCode && schema::comparesVersion(spec))
          wider = ": without VersionCode, the entry covers every version of its package";
      }
      context.report.add(
          where, Severity::Warning,
          "unknown attribute " + quotedHead(written) + " is ignored" +
              (meant.empty() ? "" : " (did you mean " + quotedHead(meant) + "?)") + wider,
          FindingKind::UnknownAttribute, renameAttribute(context, entry, written, meant));
    } else if (attr->ns && attr->ns->prefix) {
      context.report.add(where, Severity::Note,
                         quotedHead(written) + " is read as " + name +
                             ": the loader compares local names and ignores the prefix",
                         FindingKind::PrefixedName);
    }
  }
}

}  // namespace zangt::tool
