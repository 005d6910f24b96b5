// What the rules of check's linter share: the report, the places of tags in the text, and the
// parser's complaints of elements left open, some of which a finding folds into its own.
#pragma once

#include <stddef.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include <libxml/tree.h>

#include "xml/catalog_parse.h"
#include "xml/catalog_source.h"
#include "xml/findings.h"

namespace zangt::tool {

// Start tags by name as written and a line.
using TagLines = std::set<std::pair<std::string, long>>;

struct LintContext {
  LintContext(const ParsedCatalog &parsed, Report &report);

  const ParsedCatalog &parsed;
  Report &report;
  Source source;
  // The attribute places of each start tag asked for so far.
  std::map<const xmlNode *, std::map<std::string, Place>> tags;
  // Elements the parser reported left open, at the line where the start tag begins.
  TagLines open;
  // Indices of parser complaints that a finding already names.
  std::set<size_t> folded;
};

// Elements stand at the line where their start tag ends, as the other commands print them.
Place placeOf(LintContext &context, const xmlNode *node);
// An attribute stands where its name is written; at its element when the text has no such tag.
Place placeOf(LintContext &context, const xmlNode *element, const std::string &attributeName);

// Whether the parser reported `element` as never closed.
bool neverClosed(const LintContext &context, const xmlNode *element);
// The parser's complaints about elements left open in this subtree (and the root's, which
// follows from them) add nothing to a finding that names the cause.
void foldOpenTags(LintContext &context, const xmlNode *top);

// A declared prefix is harmless: the loader compares local names.
void notePrefix(LintContext &context, const xmlNode *element);

// "1 entry", "3 entries".
std::string entries(size_t count);

}  // namespace zangt::tool
