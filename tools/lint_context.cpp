/*
 * Links the nodes of a parsed catalog to places in its source text and to the parser's errors
 * about tags left open. Nodes and errors share no identifier, so they are matched by written name
 * and a window of lines. The constructor collects the open tags that neverClosed later searches,
 * and attribute places are looked up per element when first needed and then kept.
 */
#include "lint_context.h"

#include <utility>

#include "catalog_nodes.h"

namespace zangt::tool {
namespace {

// Collects `node` and every element below it, closed or not; foldOpenTags does the matching
// against errors.
void collectOpen(const xmlNode *node, std::set<std::pair<std::string, long>> &into) {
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
  // An element whose attributes cannot be found gets an empty map, so the source is not searched
  // for it again.
  if (!context.tags.count(node)) {
    context.tags.emplace(node, context.source.attributesOf(writtenName(node), xmlGetLineNo(node))
                                   .value_or(std::map<std::string, Place>()));
  }
  return {xmlGetLineNo(node), 0};
}

Place placeOf(LintContext &context, const xmlNode *element, const std::string &attributeName) {
  // Called for its effect: it fills `tags` for the element, without which at() below would throw.
  placeOf(context, element);
  const std::map<std::string, Place> &attributes = context.tags.at(element);
  auto at = attributes.find(attributeName);
  return at != attributes.end() ? at->second : Place{xmlGetLineNo(element), 0};
}

bool neverClosed(const LintContext &context, const xmlNode *element) {
  auto range = context.open.equal_range(writtenName(element));
  long line = xmlGetLineNo(element);
  for (auto it = range.first; it != range.second; ++it) {
    // libxml2 names the line where the start tag begins, the node where it ends.
    if (it->second <= line && it->second > line - 64) return true;
  }
  return false;
}

void foldOpenTags(LintContext &context, const xmlNode *top) {
  std::set<std::pair<std::string, long>> inside;
  collectOpen(top, inside);
  const xmlNode *root = xmlDocGetRootElement(context.parsed.doc);
  for (size_t i = 0; i < context.parsed.errors.size(); ++i) {
    const ParseError &e = context.parsed.errors[i];
    if (!leftOpen(e.code)) continue;
    // An error about the root's name is folded whatever its line, even when `top` lies elsewhere.
    bool ofRoot = e.name == writtenName(root);
    bool within = false;
    for (const auto &[name, line] : inside) {
      // The same window as in neverClosed; change both together.
      if (e.name == name && e.openLine <= line && e.openLine > line - 64) within = true;
    }
    if (ofRoot || within) context.folded.insert(i);
  }
}

void notePrefix(LintContext &context, const xmlNode *element) {
  // A default namespace has no prefix, so such elements pass without a note.
  if (!element->ns || !element->ns->prefix) return;
  context.report.add(placeOf(context, element), Severity::Note,
                     quoted(writtenName(element)) + " is read as " + nameOf(element) +
                         ": the loader compares local names and ignores the prefix",
                     "prefixed names");
}

std::string entries(size_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

}  // namespace zangt::tool
