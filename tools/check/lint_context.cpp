/*
 * Ties the elements libxml2 parsed back to the text they were written in, for the entry rules. A
 * node's name and line lead to its start tag in the source, kept in a small cache, and from that
 * tag come places, attribute texts and the edits of removals and renames. Other helpers guess the
 * name a misspelt word meant, and put into `folded` the indexes of parser complaints that belong
 * to an element or place a rule deals with.
 */
#include "check/lint_context.h"

#include <algorithm>
#include <utility>

#include <ctype.h>
#include <strings.h>

#include <libxml/xmlerror.h>

#include "cli/output.h"
#include "cli/suggestions.h"
#include "xml/catalog_nodes.h"

namespace zangt::tool {
namespace {

// Whether `tags` holds `name` at a line from `first` to `last`.
bool holds(const TagLines &tags, const std::string &name, long first, long last) {
  // The pairs sort by name, then line, so the lower bound is the first tag of this name at `first`
  // or later, and checking that one against `last` settles it.
  auto it = tags.lower_bound({name, first});
  return it != tags.end() && it->first == name && it->second <= last;
}

// Records each element of the subtree under its written name and, when it has a namespace, its
// local name too, since a complaint may use either.
void collectOpen(const xmlNode *node, TagLines &into) {
  into.emplace(writtenName(node), elementLine(node));
  if (node->ns) into.emplace(nameOf(node), elementLine(node));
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
  // A lookup that found no tag is cached as well, so it is not repeated. Eviction goes by age of
  // lookup, not by last use: a tag pointer got from tagOf must not be kept while many other
  // elements are looked up.
  if (!context.tags.count(node)) {
    // Rules ask about an element while they lint it; keeping a few bounds the memory.
    if (context.order.size() == kTagsKept) {
      context.tags.erase(context.order.front());
      context.order.pop_front();
    }
    context.order.push_back(node);
    context.tags.emplace(node, context.source.tagOf(writtenName(node), elementLine(node)));
  }
  return {elementLine(node), 0};
}

const StartTag *tagOf(LintContext &context, const xmlNode *element) {
  // Called for its effect on the cache: it makes sure the element has an entry, which at() below
  // needs.
  placeOf(context, element);
  const std::optional<StartTag> &tag = context.tags.at(element);
  return tag ? &*tag : nullptr;
}

// Null means either that the start tag was not found in the source or that it does not hold this
// attribute.
const AttributeText *attributeText(LintContext &context, const xmlNode *element,
                                   const std::string &attributeName) {
  const StartTag *tag = tagOf(context, element);
  if (!tag) return nullptr;
  auto at = tag->attributes.find(attributeName);
  return at != tag->attributes.end() ? &at->second : nullptr;
}

Place placeOf(LintContext &context, const xmlNode *element, const std::string &attributeName) {
  const AttributeText *attribute = attributeText(context, element, attributeName);
  return attribute ? attribute->place : Place{elementLine(element), 0};
}

// Offsets here count from the start of the parsed text, while an Edit counts from the start of the
// file: with 3 bytes skipped, offset 10 becomes 13.
Edit editAt(const LintContext &context, size_t offset, size_t length, std::string text) {
  return {context.parsed.skipped + offset, length, std::move(text)};
}

Fix fixOf(std::string description, Edit edit) {
  return {std::move(description), {std::move(edit)}};
}

std::optional<Fix> removal(LintContext &context, const xmlNode *node, std::string description) {
  const StartTag *tag = tagOf(context, node);
  // Only a self-closing tag is the whole element; cutting any other start tag would leave its
  // content or end tag behind.
  if (!tag || !tag->selfClosing || node->children) return std::nullopt;
  std::string_view text = context.parsed.text;
  size_t begin = tag->begin, end = tag->end;
  // Alone on its line: the line goes too, its end included.
  size_t lineStart = text.find_last_not_of(" \t", begin ? begin - 1 : 0);
  lineStart = begin == 0 ? 0 : lineStart == std::string_view::npos ? 0 : lineStart + 1;
  size_t after = text.find_first_not_of(" \t\r", end);
  const bool startsLine = lineStart == 0 || text[lineStart - 1] == '\n';
  // In "a\n  <x/>\nb" the tag spans 4 to 8; lineStart is 2 and `after` is 8, so bytes 2 to 9 go
  // and "a\nb" stays. With anything else on the line, only the tag itself goes.
  if (startsLine && (after == std::string_view::npos || text[after] == '\n')) {
    begin = lineStart;
    end = after == std::string_view::npos ? text.size() : after + 1;
  }
  return fixOf(std::move(description), editAt(context, begin, end - begin, ""));
}

std::optional<Fix> renameElement(LintContext &context, const xmlNode *element,
                                 const std::string &to) {
  const StartTag *tag = tagOf(context, element);
  if (!tag || to.empty()) return std::nullopt;
  // The + 1 steps over the "<".
  Fix fix{"rename " + quotedHead(tag->name) + " to " + quotedHead(to),
          {editAt(context, tag->begin + 1, tag->name.size(), to)}};
  if (neverClosed(context, element)) {
    // The parser closes it at an end tag of another name: when that name is `to`, only the start
    // tag is misspelt, and the complaint follows from it.
    std::string_view text = context.parsed.text;
    for (size_t i = 0; i < context.parsed.errors.size(); ++i) {
      const ParseError &e = context.parsed.errors[i];
      if (e.code != XML_ERR_TAG_NAME_MISMATCH || e.name != tag->name ||
          e.openLine != tag->place.line)
        continue;
      // Looks back from the complaint for the end tag it is about. That tag must follow the start
      // tag and carry exactly `to`; the character after it is checked so that a longer name
      // beginning with `to` does not pass.
      size_t end = text.rfind("</", offsetAt(text, e.place));
      if (end == std::string_view::npos || end < tag->end || text.substr(end + 2, to.size()) != to)
        return std::nullopt;
      const size_t after = end + 2 + to.size();
      if (after >= text.size() ||
          (text[after] != '>' && !isspace(static_cast<unsigned char>(text[after]))))
        return std::nullopt;
      // The rename makes both tags agree, so the parser's mismatch complaint is folded.
      context.folded.insert(i);
      fix.description = "rename the start tag " + quotedHead(tag->name) + " to " + quotedHead(to) +
                        ", as its end tag is written";
      return fix;
    }
    return std::nullopt;
  }
  if (tag->selfClosing) return fix;
  // The first end tag of the name after the start tag closes it, unless another start tag of
  // the name opens first.
  std::string_view text = context.parsed.text;
  const std::string close = "</" + tag->name, open = "<" + tag->name;
  size_t end = text.find(close, tag->end);
  size_t after = end == std::string_view::npos ? end : end + close.size();
  if (after == std::string_view::npos || after >= text.size() ||
      (text[after] != '>' && !isspace(static_cast<unsigned char>(text[after]))))
    return std::nullopt;
  // The name is matched as a prefix, so a start tag with a longer name, such as "<ItemList" for
  // "Item", also gives up the fix.
  size_t other = text.find(open, tag->end);
  if (other < end) return std::nullopt;
  // Both edits sit in one fix, so applyFixes cannot rename one tag without the other.
  fix.edits.push_back(editAt(context, end + 2, tag->name.size(), to));
  return fix;
}

namespace {

// "WindowAnimScale": Window, Anim, Scale.
std::vector<std::string> wordsOf(const std::string &name) {
  std::vector<std::string> words;
  for (char c : name) {
    // The first character opens a word even in lower case, and a run of capitals splits into
    // single letters: "XMLName" gives X, M, L, Name.
    if (words.empty() || isupper(static_cast<unsigned char>(c))) words.emplace_back();
    words.back() += c;
  }
  return words;
}

// Each word must begin, ignoring case, a word of the candidate, in order and starting at its
// first. "WinScale" fits "WindowAnimScale": Win meets Window, Anim is skipped, Scale meets Scale.
// "AnimScale" does not, as its first word meets the second.
bool abbreviates(const std::string &word, const std::string &candidate) {
  std::vector<std::string> parts = wordsOf(word), whole = wordsOf(candidate);
  if (word.size() < 4 || parts.empty() || whole.empty()) return false;
  size_t j = 0;
  for (size_t i = 0; i < parts.size(); ++i, ++j) {
    while (j < whole.size() && strncasecmp(whole[j].c_str(), parts[i].c_str(), parts[i].size()))
      ++j;
    if (j == whole.size() || (i == 0 && j != 0)) return false;
  }
  return true;
}

}  // namespace

std::string meantName(const std::string &word, const std::vector<std::string> &candidates) {
  std::string near = closest(word, candidates);
  if (!near.empty()) return near;
  std::string found;
  for (const std::string &candidate : candidates) {
    if (!abbreviates(word, candidate)) continue;
    // Two candidates that fit leave the meaning open, so no name is suggested.
    if (!found.empty()) return "";
    found = candidate;
  }
  return found;
}

bool neverClosed(const LintContext &context, const xmlNode *element) {
  long line = elementLine(element);
  // libxml2 names an element with a declared prefix by its local name.
  return holds(context.open, writtenName(element), line - kTagLines + 1, line) ||
         (element->ns && holds(context.open, nameOf(element), line - kTagLines + 1, line));
}

void foldOpenTags(LintContext &context, const xmlNode *top) {
  TagLines inside;
  collectOpen(top, inside);
  const std::string root = writtenName(xmlDocGetRootElement(context.parsed.doc));
  for (size_t i = 0; i < context.parsed.errors.size(); ++i) {
    const ParseError &e = context.parsed.errors[i];
    if (!leftOpen(e.code)) continue;
    // The same line window as in neverClosed, seen from the complaint's side. The root counts at
    // whatever line, because an unclosed element inside can use up an end tag meant for an outer
    // one and leave the root open.
    if (e.name == root || holds(inside, e.name, e.openLine, e.openLine + kTagLines - 1))
      context.folded.insert(i);
  }
}

// Folds complaints with one of `codes` placed on the element's line or the kTagLines - 1 lines
// before it, as a start tag can span several lines.
void foldComplaints(LintContext &context, const xmlNode *element, const std::set<int> &codes) {
  const long line = elementLine(element);
  for (size_t i = 0; i < context.parsed.errors.size(); ++i) {
    const ParseError &e = context.parsed.errors[i];
    if (codes.count(e.code) && e.place.line > line - kTagLines && e.place.line <= line)
      context.folded.insert(i);
  }
}

void foldAt(LintContext &context, Place place) {
  // The complaints come in text order.
  const ParseErrors &errors = context.parsed.errors;
  // The binary search relies on that order. Several complaints can share a line, so the loop goes
  // through all of them and folds those at the exact column.
  auto from = std::lower_bound(errors.begin(), errors.end(), place.line,
                               [](const ParseError &e, long line) { return e.place.line < line; });
  for (auto e = from; e != errors.end() && e->place.line == place.line; ++e) {
    if (e->place.column == place.column)
      context.folded.insert(static_cast<size_t>(e - errors.begin()));
  }
}

void notePrefix(LintContext &context, const xmlNode *element) {
  // A default namespace sets `ns` without a prefix; such a name is written as it is compared, so
  // there is nothing to note.
  if (!element->ns || !element->ns->prefix) return;
  context.report.add(placeOf(context, element), Severity::Note,
                     quotedHead(writtenName(element)) + " is read as " + nameOf(element) +
                         ": the loader compares local names and ignores the prefix",
                     FindingKind::PrefixedName);
}

std::string entries(size_t count) { return counted(count, "entry", "entries"); }

}  // namespace zangt::tool
