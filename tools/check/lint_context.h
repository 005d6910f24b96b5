// What the rules of check's linter share: the report, the places of tags in the text, and the
// parser's complaints of elements left open, some of which a finding folds into its own.
#pragma once

#include <stddef.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <libxml/tree.h>

#include "check/findings.h"
#include "xml/catalog_parse.h"
#include "xml/catalog_source.h"

namespace zangt::tool {

// libxml2 names the line where a start tag begins, the node the line where it ends; a start tag
// spans fewer lines than this.
constexpr long kTagLines = 64;
// How many elements' attribute places are kept at once: a list and the entries linted with it.
constexpr size_t kTagsKept = 8;

// Start tags by name as written and a line.
using TagLines = std::set<std::pair<std::string, long>>;

struct LintContext {
  LintContext(const ParsedCatalog &parsed, Report &report);

  const ParsedCatalog &parsed;
  Report &report;
  Source source;
  // The start tags asked for last, oldest first in `order`; nullopt for an element the parser
  // made up.
  std::map<const xmlNode *, std::optional<StartTag>> tags;
  std::deque<const xmlNode *> order;
  // Elements the parser reported left open, at the line where the start tag begins.
  TagLines open;
  // Indices of parser complaints that a finding already names.
  std::set<size_t> folded;
  // Entries left open whose finding another rule already made.
  std::set<const xmlNode *> handled;
  // Elements the parser made of a value's text after a '<' that ends it: by the element, the
  // attribute cut and where its '<' stands.
  struct CutValue {
    std::string attribute;
    Place place;
  };
  std::map<const xmlNode *, CutValue> cutValues;
};

// Elements stand at the line where their start tag ends, as the other commands print them.
Place placeOf(LintContext &context, const xmlNode *node);
// An attribute stands where its name is written; at its element when the text has no such tag.
Place placeOf(LintContext &context, const xmlNode *element, const std::string &attributeName);

// The start tag of `element` as written; null when the parser made the element up.
const StartTag *tagOf(LintContext &context, const xmlNode *element);
// An attribute of `element` as written; null when the text shows none.
const AttributeText *attributeText(LintContext &context, const xmlNode *element,
                                   const std::string &attributeName);

// An edit of `length` bytes at `offset` of the parsed text, as an edit of the file's bytes.
Edit editAt(const LintContext &context, size_t offset, size_t length, std::string text);
// The one-edit fix.
Fix fixOf(std::string description, Edit edit);
// Removes the element `node` from the text, with its line when it stands alone on one: for an
// entry whose start tag closes itself; nullopt for any other.
std::optional<Fix> removal(LintContext &context, const xmlNode *node, std::string description);

// Renames `element` (its start tag and the end tag that closes it) to `to`; nullopt when the
// text shows no such pair.
std::optional<Fix> renameElement(LintContext &context, const xmlNode *element,
                                 const std::string &to);

// The known word a misspelt one most likely means: the closest within two edits, or the one it
// abbreviates part by part ("WindowAnimScale"); "" for none or more than one.
std::string meantName(const std::string &word, const std::vector<std::string> &candidates);

// Whether the parser reported `element` as never closed.
bool neverClosed(const LintContext &context, const xmlNode *element);
// The parser's complaints about elements left open in this subtree (and the root's, which
// follows from them) add nothing to a finding that names the cause.
void foldOpenTags(LintContext &context, const xmlNode *top);

// The parser's complaints of `codes` in the start tag of `element`, which a finding names.
void foldComplaints(LintContext &context, const xmlNode *element, const std::set<int> &codes);

// Every parser complaint at `place`, which a finding there names.
void foldAt(LintContext &context, Place place);

// A declared prefix is harmless: the loader compares local names.
void notePrefix(LintContext &context, const xmlNode *element);

// "1 entry", "3 entries".
std::string entries(size_t count);

}  // namespace zangt::tool
