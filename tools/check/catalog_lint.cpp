/*
 * Walks a parsed catalog and reports what will not be loaded as written, tracing lost entries back
 * to the markup slip that caused it. lintCatalog sends each child of the root to lintList or
 * lintNotAList, or reports it as a stray entry. lintList then checks its entries and hands an
 * unclosed list to reportSwallowed. The passes share a LintContext, whose folded set holds the
 * indexes of parser errors a finding already explains, and an EntryTally that the cross-list
 * checks read after the walk. Parser errors must come last, when folded is complete.
 */
#include "check/catalog_lint.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include "catalog/catalog_schema.h"
#include "check/entry_lint.h"
#include "check/lint_context.h"
#include "check/scale_lint.h"
#include "check/shadow_lint.h"
#include "check/spelling_lint.h"
#include "check/text_lint.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "cli/unicode.h"
#include "xml/catalog_nodes.h"
#include "xml/catalog_parse.h"

namespace zangt::tool {
namespace {

using schema::kLists;

const std::vector<std::string> kListNames = [] {
  std::vector<std::string> list;
  for (const schema::ListSpec &spec : kLists) list.push_back(spec.name);
  return list;
}();

// "A, B and C".
std::string joined(const std::vector<std::string> &items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    // For three items the second gets ", " (2 is not 3) and the third " and " (3 is 3). A single
    // item stands alone, and an empty list gives "".
    if (i) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// Members of folded are positions in errors, so the vector must keep its order and size from the
// time they are collected until this runs.
void reportParseErrors(const ParseErrors &errors, bool accepted, const std::set<size_t> &folded,
                       Report &report) {
  long lastLine = -1;
  for (size_t i = 0; i < errors.size(); ++i) {
    const ParseError &e = errors[i];
    // The linter names every undeclared prefix with what it hides.
    if (folded.count(i) || (accepted && e.code == XML_NS_ERR_UNDEFINED_NAMESPACE)) continue;
    // A broken tag makes the parser complain several times at one place: one finding.
    if (e.place.line == lastLine) continue;
    lastLine = e.place.line;
    std::string message = e.message;
    if (e.code == XML_ERR_UNDECLARED_ENTITY || e.code == XML_WAR_UNDECLARED_ENTITY) {
      message += ": the reference is dropped from the text";
    }
    report.add(e.place, accepted ? Severity::Warning : Severity::Error,
               (accepted ? "malformed markup, repaired by the parser: " : "") + message,
               FindingKind::ParserMessage);
  }
}

// Every entry below `node`.
void entriesBelow(xmlNode *node, std::vector<xmlNode *> &into) {
  // Works depth first in document order and puts an entry before those nested in it. The node
  // itself is not added, and into is appended to, not cleared.
  for (xmlNode *child = node->children; child; child = child->next) {
    if (!isElement(child)) continue;
    if (isEntry(child)) into.push_back(child);
    entriesBelow(child, into);
  }
}

// A list name with a character a name cannot hold inside (a zero-width space pasted in): the
// parser ends the name there, so the element is no list. Said of the name as written, with the
// fix that removes the character from its tags.
bool lintSplitName(LintContext &context, xmlNode *node, Place at) {
  // True means the element has been reported and the caller must stop; false leaves it to the
  // caller's other explanations. Suppose a list is called GameList and a zero-width space follows
  // "Game": the parser's name is "Game", a strict start of a list name, which is what the first
  // test looks for.
  const std::string name = writtenName(node);
  // Only the start of a list's name, and no tag of that name as written.
  if (name.empty() || std::none_of(kListNames.begin(), kListNames.end(), [&](const std::string &l) {
        return l.size() > name.size() && l.compare(0, name.size(), name) == 0;
      }))
    return false;
  // A start tag found under exactly this name means the name was not split, so the shorter name is
  // what the author wrote.
  if (tagOf(context, node)) return false;
  const std::string_view text = context.parsed.text;
  // Without a further newline find gives npos, and min turns that into the end of the text. rfind
  // then takes the last "<name" up to there, which may lie on an earlier line; the tests on
  // asWritten below reject a hit that does not spell a split list name.
  const size_t lineEnd = std::min(text.find('\n', offsetAt(text, {at.line, 1})), text.size());
  const size_t open = text.rfind("<" + name, lineEnd);
  if (open == std::string_view::npos) return false;
  size_t end = open + 1 + name.size();
  // The cast matters: the bytes of a non-ASCII character are 0x80 and up, and as signed chars they
  // would be negative and end the name exactly at the character being looked for.
  while (end < text.size() && static_cast<unsigned char>(text[end]) > 0x20 && text[end] != '>' &&
         text[end] != '/' && text[end] != '=')
    ++end;
  const std::string asWritten(text.substr(open + 1, end - open - 1));
  const std::string meant = visibleForm(asWritten);
  // Reported only if removing the characters changes the name and yields exactly a list's name.
  // Other odd names go back to lintNotAList.
  if (asWritten == name || meant == asWritten ||
      std::find(kListNames.begin(), kListNames.end(), meant) == kListNames.end())
    return false;
  // Its start tag, and the first end tag of the name after it.
  Fix fix{"remove the invisible characters from the list name " + quotedHead(asWritten) +
              " in its tags",
          {editAt(context, open + 1, asWritten.size(), meant)}};
  // The search starts after the start tag, and the + 2 steps over "</". With no such end tag the
  // fix edits the start tag alone.
  const size_t close = text.find("</" + asWritten, end);
  if (close != std::string_view::npos)
    fix.edits.push_back(editAt(context, close + 2, asWritten.size(), meant));
  const ParseErrors &errors = context.parsed.errors;
  // The binary search relies on the errors being in line order. The parser's complaints on this
  // line come from the same split name, so their indexes are folded and reportParseErrors passes
  // over them.
  auto first = std::lower_bound(errors.begin(), errors.end(), at.line,
                                [](const ParseError &e, long line) { return e.place.line < line; });
  for (auto e = first; e != errors.end() && e->place.line == at.line; ++e)
    context.folded.insert(static_cast<size_t>(e - errors.begin()));
  context.report.add(at, Severity::Error,
                     "the list name " + quotedHead(asWritten) +
                         " holds a character a name cannot hold: the parser ends the name at it "
                         "and reads the element as " +
                         quotedHead(name) +
                         ", which is no list, so nothing written in it is loaded " +
                         "(did you mean " + quotedHead(meant) + "?)",
                     FindingKind::EntryNotLoaded, std::move(fix));
  return true;
}

// An element that is not a list, under the root or inside a list: what it holds is lost.
void lintNotAList(LintContext &context, xmlNode *node, const schema::ListSpec *in) {
  // The cases run from the most certain cause to a guess: a '<' inside a value, a split name, an
  // undeclared prefix, a list within a list, then a near spelling. The first that fits supplies
  // the explanation, so changing their order changes what the user is told.
  const Place at = placeOf(context, node);
  // The parser made it of a value's text after a '<': each entry it holds is lost for that.
  auto cut = context.cutValues.find(node);
  if (cut != context.cutValues.end()) {
    std::vector<xmlNode *> lost;
    entriesBelow(node, lost);
    for (xmlNode *entry : lost) {
      context.report.add(placeOf(context, entry), Severity::Error,
                         "entry not loaded: it falls inside " + writtenName(node) + " (line " +
                             std::to_string(at.line) + "), which the '<' in " +
                             cut->second.attribute + " at line " +
                             std::to_string(cut->second.place.line) + " opened",
                         FindingKind::EntryNotLoaded);
    }
    return;
  }
  const std::string name = writtenName(node), local = afterPrefix(name);
  // Tried only for children of the root, since list names belong there.
  if (in == nullptr && lintSplitName(context, node, at)) return;
  const bool meantEntry = local == schema::kEntryName;
  // An element meant as an entry counts itself, so held is at least 1 for it and it cannot reach
  // the two held == 0 reports below.
  size_t held = entriesUnder(node) + (meantEntry ? 1 : 0);
  std::string why;
  std::optional<Fix> fix;
  // A misspelt entry element inside a list: the entry the author wrote is not loaded.
  bool misspeltEntry = false;
  if (meantEntry || std::find(kListNames.begin(), kListNames.end(), local) != kListNames.end()) {
    why = ": its prefix is not declared, so the loader sees the name " + quotedHead(name);
  } else if (in && listIdOf(node) >= 0) {
    why = " (list elements do not nest)";
  } else {
    // Suggestions come only from names that would work at this place: the entry name inside a
    // list, the list names under the root.
    const std::string meant =
        in ? meantName(name, {schema::kEntryName}) : meantName(name, kListNames);
    if (!meant.empty()) {
      why = " (did you mean " + quotedHead(meant) + "?)";
      fix = renameElement(context, node, meant);
    }
    // Inside a list, a package name attribute shows that an entry was meant even when the
    // element's name resembles nothing. That turns the finding from a warning into an error.
    misspeltEntry = in && (!meant.empty() || written(node, schema::kPackageName));
  }
  const std::string where = in ? std::string(" in ") + in->name : "";
  if (held == 0 && misspeltEntry) {
    context.report.add(at, Severity::Error,
                       "entry " + quotedHead(name) + where +
                           " is not loaded: the loader reads only elements named " +
                           schema::kEntryName + why,
                       FindingKind::EntryNotLoaded, std::move(fix));
  } else if (held == 0) {
    context.report.add(at, Severity::Warning,
                       "unknown element " + quotedHead(name) + where + " is ignored" + why,
                       FindingKind::UnknownElement, std::move(fix));
  } else if (meantEntry) {
    context.report.add(at, Severity::Error,
                       "entry " + quotedHead(name) + where + " is not loaded" + why,
                       FindingKind::EntryNotLoaded, std::move(fix));
  } else {
    context.report.add(at, Severity::Error,
                       quotedHead(name) + where + " is not a list: its " + entries(held) + " " +
                           (held == 1 ? "is" : "are") + " not loaded" + why,
                       FindingKind::EntryNotLoaded, std::move(fix));
  }
}

// The entry of `list` whose start tag the list's end tag was taken to close.
xmlNode *openEntryOf(LintContext &context, xmlNode *list) {
  // Looks at direct children only and returns the first match, or nullptr when the list itself is
  // what was left open.
  for (xmlNode *child = list->children; child; child = child->next) {
    if (isEntry(child) && neverClosed(context, child)) return child;
  }
  return nullptr;
}

// A list the parser's repair leaves open: what falls inside it is not loaded. The finding stands
// at the cause, and each entry lost at its own line, with the cause.
void reportSwallowed(LintContext &context, xmlNode *list, const schema::ListSpec &spec, Place at,
                     const std::vector<xmlNode *> &swallowed) {
  // Needs a non-empty swallowed, as front() is taken below; lintList calls it only then. One
  // finding goes to the cause, chosen from four cases, and after that one to each lost entry.
  std::vector<std::string> names;
  for (xmlNode *child : swallowed)
    names.push_back(writtenName(child) + " (line " + std::to_string(elementLine(child)) + ")");
  const std::string fall = names.size() == 1 ? " falls inside it and is not loaded"
                                             : " fall inside it and are not loaded";
  xmlNode *first = swallowed.front();
  const std::string firstName = writtenName(first);
  std::string open =
      std::string(spec.name) + " (line " + std::to_string(at.line) + "), which is never closed";
  std::string madeBy;  // what the first swallowed element is, when a slip made it
  auto cut = context.cutValues.find(first);
  // A first swallowed element with the list's own name hints at a missing '/'. The branch below
  // also asks that the tag has no attributes and is not self-closing, as a mistyped end tag would
  // look.
  const StartTag *again = firstName == spec.name ? tagOf(context, first) : nullptr;
  if (cut != context.cutValues.end()) {
    const Place where = cut->second.place;
    madeBy = ", which the '<' in " + cut->second.attribute + " at line " +
             std::to_string(where.line) + " opened";
    open = std::string(spec.name) + " (line " + std::to_string(at.line) + "), which the '<' in " +
           cut->second.attribute + " at line " + std::to_string(where.line) + " leaves open";
    foldAt(context, where);
    context.report.add(where, Severity::Error,
                       "the '<' in " + cut->second.attribute + " opens an element " +
                           quotedHead(firstName) + " that is never closed, so " + spec.name +
                           " is never closed either: " + joined(names) + fall,
                       FindingKind::NeverClosed);
  } else if (again && !again->selfClosing && again->attributes.empty()) {
    // In this case the elements named in the message are those inside the second start tag, not
    // the swallowed list, which begins with that tag itself.
    madeBy = ", a second start tag where the end tag was meant";
    std::vector<std::string> inside;
    for (xmlNode *child = first->children; child; child = child->next) {
      // Elements of other names are listed too, not just entries, because the unclosed pair holds
      // them all.
      if (isElement(child))
        inside.push_back(writtenName(child) + " (line " + std::to_string(elementLine(child)) + ")");
    }
    context.report.add(
        again->place, Severity::Error,
        "<" + again->name + "> opens " + spec.name + " again inside the " + spec.name +
            " of line " + std::to_string(at.line) + ", where its end tag </" + again->name +
            "> was likely meant (a '/' is missing), so neither is closed: " + joined(inside) +
            (inside.size() == 1 ? " falls inside them and is not loaded"
                                : " fall inside them and are not loaded"),
        FindingKind::NeverClosed,
        fixOf("write </" + again->name + "> for the second <" + again->name + ">",
              editAt(context, again->begin + 1, 0, "/")));
  } else if (xmlNode *entry = openEntryOf(context, list)) {
    // The list's end tag closed an entry left open, so the entry is where the author erred.
    open = std::string(spec.name) + " (line " + std::to_string(at.line) +
           "), which the AppAttributes left open at line " + std::to_string(elementLine(entry)) +
           " leaves open";
    // Entries written after the open one have become its descendants, so they are counted here,
    // apart from the swallowed elements in names.
    size_t held = entriesUnder(entry);
    std::string inside = held ? "the " + entries(held) + " after it " +
                                    (held == 1 ? "falls inside it, and " : "fall inside it, and ")
                              : "";
    // names has at least one item, so this is true only for held 0 and a single name. With held 2
    // and one name the sum is 3 and the message says "none is loaded".
    const bool one = held + names.size() == 1;
    context.report.add(placeOf(context, entry), Severity::Error,
                       std::string(schema::kEntryName) + " is never closed: " + inside +
                           "the end tag of " + spec.name + " closes it instead, so " +
                           joined(names) + (names.size() == 1 ? " falls" : " fall") + " inside " +
                           spec.name + ": " + (one ? "it is not" : "none is") + " loaded",
                       FindingKind::NeverClosed);
    context.handled.insert(entry);
  } else {
    context.report.add(at, Severity::Error,
                       std::string(spec.name) + " is never closed: " + joined(names) + fall,
                       FindingKind::NeverClosed);
  }
  foldOpenTags(context, list);
  for (xmlNode *child : swallowed) {
    std::vector<xmlNode *> lost;
    if (isEntry(child)) lost.push_back(child);
    entriesBelow(child, lost);
    // The first swallowed element is described by the slip that made it, when one is known. The
    // others are blamed on the open list, as nothing is wrong with them themselves.
    const std::string cause =
        child == first && !madeBy.empty()
            ? writtenName(child) + " (line " + std::to_string(elementLine(child)) + ")" + madeBy
            : open;
    for (xmlNode *entry : lost) {
      context.report.add(placeOf(context, entry), Severity::Error,
                         "entry not loaded: it falls inside " + cause, FindingKind::EntryNotLoaded);
    }
  }
}

void lintList(LintContext &context, EntryTally &tally, xmlNode *list, int id) {
  // id indexes kLists directly, so it must be a value listIdOf gave that is not negative;
  // lintCatalog checks that before the call.
  const schema::ListSpec &spec = kLists[id];
  Place at = placeOf(context, list);
  notePrefix(context, list);
  for (xmlAttr *attr = list->properties; attr; attr = attr->next) {
    std::string name = writtenName(attr->name, attr->ns);
    context.report.add(placeOf(context, list, name), Severity::Warning,
                       "attribute " + quotedHead(name) + " of " + spec.name +
                           " is ignored: only the entries' attributes are read",
                       FindingKind::IgnoredAttribute);
  }
  std::vector<xmlNode *> swallowed;
  for (xmlNode *child = list->children; child; child = child->next) {
    // Only what holds entries is lost; an empty list swallowed loses nothing.
    if (isElement(child) && !isEntry(child) && entriesUnder(child)) swallowed.push_back(child);
  }
  // Both halves are needed: a list left open that swallowed no entries is not reported here, and
  // entries inside a foreign element of a properly closed list are that element's fault, which
  // lintNotAList explains.
  const bool rootCause = !swallowed.empty() && neverClosed(context, list);
  // What the root cause names already, looked up once per child.
  const std::unordered_set<const xmlNode *> folded(swallowed.begin(), swallowed.end());
  for (xmlNode *child = list->children; child; child = child->next) {
    if (!isElement(child)) continue;
    if (isEntry(child)) {
      // Direct entries are checked even when the list is never closed, because only what sits
      // inside a swallowed element is lost.
      lintEntry(context, tally, child, id);
    } else if (!rootCause || !folded.count(child)) {
      // Each non-entry element gets one explanation: swallowed ones wait for reportSwallowed when
      // the open list is the cause, and the rest are handled here.
      lintNotAList(context, child, &spec);
    }
  }
  if (rootCause) reportSwallowed(context, list, spec, at, swallowed);
}
}  // namespace

void lintCatalog(const ParsedCatalog &parsed, bool accepted, Report &report) {
  std::set<size_t> folded;
  lintText(parsed, accepted, report, folded);
  // Without a document or root there is no tree to walk, so an accepted text in that state gets
  // its parser errors as warnings, along with what lintText found.
  if (!accepted || !parsed.doc || !xmlDocGetRootElement(parsed.doc)) {
    reportParseErrors(parsed.errors, accepted, folded, report);
    return;
  }
  LintContext context(parsed, report);
  // The indexes lintText collected move into the context, where the tree checks add theirs. The
  // local set must not be read after this.
  context.folded = std::move(folded);
  EntryTally tally;
  xmlNode *root = xmlDocGetRootElement(parsed.doc);
  placeOf(context, root);
  for (xmlNode *node = root->children; node; node = node->next) {
    if (!isElement(node)) continue;
    int id = listIdOf(node);
    if (id >= 0) {
      lintList(context, tally, node, id);
    } else if (isEntry(node)) {
      report.add(placeOf(context, node), Severity::Error,
                 "entry outside a list is not loaded: put it inside one of the five lists",
                 FindingKind::EntryNotLoaded);
    } else {
      // The null list says the element stands directly under the root, which selects the list
      // names for suggestions and allows the split-name test.
      lintNotAList(context, node, nullptr);
    }
  }
  // These three compare entries across the whole catalog, so they need the tally that the loop has
  // filled from each list.
  lintAnimationDuplicates(context, tally.anim);
  lintShadowed(context, tally);
  lintSpellings(context, tally);
  // Runs after the passes that share the context, since an index folded later would come too late
  // to keep its parser message out of the report.
  reportParseErrors(parsed.errors, true, context.folded, report);
}

}  // namespace zangt::tool
