#include "check/lint_context.h"

#include <utility>

#include "cli/output.h"
#include "xml/catalog_nodes.h"

namespace zangt::tool {
namespace {

// Whether `tags` holds `name` at a line from `first` to `last`.
bool holds(const TagLines &tags, const std::string &name, long first, long last) {
  auto it = tags.lower_bound({name, first});
  return it != tags.end() && it->first == name && it->second <= last;
}

void collectOpen(const xmlNode *node, TagLines &into) {
  into.emplace(writtenName(node), xmlGetLineNo(node));
  for (const xmlNode *child = node->children; child; child = child->next) {
    if (isElement(child)) collectOpen(child, into);
  }
}

}  // namespace

LintContext::LintContext(const ParsedCatalog &parsed, Report &report)
    : parsed(parsed), report(report), source(parsed.text) {
  for (const ParseError &e : parsed.errors) {
    if (leftOpen(e.code)) open.emplace(e.name, e.openLine);
  }
}

Place placeOf(LintContext &context, const xmlNode *node) {
  if (!context.tags.count(node)) {
    // Rules ask about an element while they lint it; keeping a few bounds the memory.
    if (context.order.size() == kTagsKept) {
      context.tags.erase(context.order.front());
      context.order.pop_front();
    }
    context.order.push_back(node);
    context.tags.emplace(node, context.source.attributesOf(writtenName(node), xmlGetLineNo(node))
                                   .value_or(std::map<std::string, Place>()));
  }
  return {xmlGetLineNo(node), 0};
}

Place placeOf(LintContext &context, const xmlNode *element, const std::string &attributeName) {
  placeOf(context, element);
  const std::map<std::string, Place> &attributes = context.tags.at(element);
  auto at = attributes.find(attributeName);
  return at != attributes.end() ? at->second : Place{xmlGetLineNo(element), 0};
}

bool neverClosed(const LintContext &context, const xmlNode *element) {
  long line = xmlGetLineNo(element);
  return holds(context.open, writtenName(element), line - kTagLines + 1, line);
}

void foldOpenTags(LintContext &context, const xmlNode *top) {
  TagLines inside;
  collectOpen(top, inside);
  const std::string root = writtenName(xmlDocGetRootElement(context.parsed.doc));
  for (size_t i = 0; i < context.parsed.errors.size(); ++i) {
    const ParseError &e = context.parsed.errors[i];
    if (!leftOpen(e.code)) continue;
    if (e.name == root || holds(inside, e.name, e.openLine, e.openLine + kTagLines - 1))
      context.folded.insert(i);
  }
}

void foldComplaints(LintContext &context, const xmlNode *element, const std::set<int> &codes) {
  const long line = xmlGetLineNo(element);
  for (size_t i = 0; i < context.parsed.errors.size(); ++i) {
    const ParseError &e = context.parsed.errors[i];
    if (codes.count(e.code) && e.place.line > line - kTagLines && e.place.line <= line)
      context.folded.insert(i);
  }
}

void warnManyAttributes(LintContext &context, const xmlNode *element) {
  size_t count = 0;
  for (const xmlAttr *attr = element->properties; attr; attr = attr->next) ++count;
  if (count < kManyAttributes) return;
  context.report.add(placeOf(context, element), Severity::Warning,
                     quoted(writtenName(element)) + " has " +
                         counted(count, "attribute", "attributes") +
                         ": the parser's check for attributes written twice costs the square of "
                         "their number, on the host's thread at every load",
                     FindingKind::ManyAttributes);
}

void notePrefix(LintContext &context, const xmlNode *element) {
  if (!element->ns || !element->ns->prefix) return;
  context.report.add(placeOf(context, element), Severity::Note,
                     quoted(writtenName(element)) + " is read as " + nameOf(element) +
                         ": the loader compares local names and ignores the prefix",
                     FindingKind::PrefixedName);
}

std::string entries(size_t count) { return counted(count, "entry", "entries"); }

}  // namespace zangt::tool
