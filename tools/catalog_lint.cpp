/*
 * Parses a catalog with libxml2 in recovery mode and reports what the loader would drop, ignore or
 * fail to match. parseCatalog fills the parsed record with the text, the repaired tree and the
 * parser's complaints; lintCatalog then reports only the complaints, or hands the record to a
 * Linter that walks the tree list by list and entry by entry. Because the tree keeps too few
 * positions, Source rereads the same text in step with the walk, which ties the checks to document
 * order. The walk also gathers state that later steps use: duplicates in the scale list, defaults
 * from the DTD and parser messages already explained by a better finding.
 */
#include "catalog_lint.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include "catalog/catalog_schema.h"
#include "output.h"
#include "suggestions.h"

namespace zangt::tool {
namespace {

using schema::kLists;
using schema::kScaleAttributes;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Held as std::string in the order of kLists, so that the names can be searched and offered as
// suggestions.
const std::vector<std::string> kListNames = [] {
  std::vector<std::string> list;
  for (const schema::ListSpec &spec : kLists) list.push_back(spec.name);
  return list;
}();
const std::vector<std::string> kEntryAttributes(std::begin(schema::kEntryAttributes),
                                                std::end(schema::kEntryAttributes));

std::string text(const xmlChar *value) {
  // A null from libxml2 becomes "", since building a std::string from a null pointer is undefined.
  return value ? reinterpret_cast<const char *>(value) : "";
}

// The name the loader compares: libxml2's local name (an undeclared prefix stays in it).
std::string nameOf(const xmlNode *node) { return text(node->name); }
// The name as written in the file.
std::string writtenName(const xmlChar *name, const xmlNs *ns) {
  // With a declared prefix p and local name X this gives "p:X". With an undeclared prefix ns is
  // null, but the name itself is already "p:X", so both cases come out as the file spells them.
  return ns && ns->prefix ? text(ns->prefix) + ":" + text(name) : text(name);
}
std::string writtenName(const xmlNode *node) { return writtenName(node->name, node->ns); }

// The id returned is used by lintList as an index into kLists and by lintEntry as an index into
// seen_, so ids must equal positions in the table. -1 means the element is no list.
int listIdOf(const xmlNode *node) {
  for (const schema::ListSpec &list : kLists) {
    if (nameOf(node) == list.name) return list.id;
  }
  return -1;
}

bool isElement(const xmlNode *node) { return node->type == XML_ELEMENT_NODE; }
bool isEntry(const xmlNode *node) { return isElement(node) && nameOf(node) == schema::kEntryName; }

// What the loader reads: xmlHasProp then xmlGetProp, declared defaults included.
std::optional<std::string> attribute(xmlNode *node, const char *name) {
  const xmlChar *key = reinterpret_cast<const xmlChar *>(name);
  // Absent gives nullopt while a written but empty value gives "". lintEntry depends on the
  // difference: an absent activity matches everything, an empty one matches nothing.
  if (!xmlHasProp(node, key)) return std::nullopt;
  // xmlGetProp allocates the string it returns, so it is copied and then released with xmlFree.
  xmlChar *value = xmlGetProp(node, key);
  std::string result = text(value);
  xmlFree(value);
  return result;
}

// Whether the attribute is written on the element (not supplied by a DTD default).
bool written(const xmlNode *node, const char *name) {
  for (const xmlAttr *attr = node->properties; attr; attr = attr->next) {
    if (text(attr->name) == name) return true;
  }
  return false;
}

// Counts entries at any depth but not the node itself, so callers add one when the node is an
// entry. An element holding an entry that holds another entry gives 2.
size_t entriesUnder(const xmlNode *node) {
  size_t count = 0;
  for (const xmlNode *child = node->children; child; child = child->next) {
    if (isEntry(child)) ++count;
    if (isElement(child)) count += entriesUnder(child);
  }
  return count;
}

std::string entries(size_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// "A, B and C".
std::string joined(const std::vector<std::string> &items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    // The separator goes in front of item i, so " and " comes before the last one. Two items give
    // "A and B", and a single item gets no separator.
    if (i) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// The part of a prefixed name after its colon; "" when there is no prefix.
std::string afterPrefix(const std::string &name) {
  // Only the first colon splits: "a:b:c" gives "b:c".
  size_t colon = name.find(':');
  return colon == std::string::npos ? "" : name.substr(colon + 1);
}

// The places of start tags and their attributes in the text. libxml2 gives an element only
// the line where its start tag ends, and an attribute nothing; real catalogs spread a start
// tag over lines. Elements are asked for in document order, so one forward scan serves all.
class Source {
 public:
  explicit Source(std::string_view text) : text_(text) {}

  // The places of the attributes of `element`'s start tag, by name as written; nullopt when
  // the text holds no such tag where the parser put it (it made the element up in a repair).
  std::optional<std::map<std::string, Place>> attributesOf(const xmlNode *element) {
    // A tag is recognised by its written name and the line where it ends, the two facts the tree
    // offers. Tags that end earlier or have another name are passed over for good, so asking for
    // elements out of document order would miss them.
    const std::string name = writtenName(element);
    const long endLine = xmlGetLineNo(element);
    while (true) {
      size_t open = text_.find('<', at_.pos);
      if (open == std::string_view::npos) return std::nullopt;
      // Taken before the cursor moves, so that a tag read too early can be given back whole, line
      // count included.
      const Cursor before = at_;
      advance(open);
      std::string_view rest = text_.substr(open);
      // The order matters: "<!" would also match a comment or CDATA section and stop at the first
      // '>' inside it. A DOCTYPE with an internal subset is skipped in pieces: the first '>'
      // closes its first declaration, and each later declaration is skipped as its own "<!".
      if (skipOver(rest, "<!--", "-->") || skipOver(rest, "<![CDATA[", "]]>") ||
          skipOver(rest, "<?", "?>") || skipOver(rest, "<!", ">") || skipOver(rest, "</", ">")) {
        continue;
      }
      std::map<std::string, Place> attributes;
      std::string tagName = lexName(open + 1);
      lexAttributes(attributes);
      if (at_.line > endLine) {
        at_ = before;
        return std::nullopt;
      }
      if (tagName == name && at_.line == endLine) return attributes;
    }
  }

 private:
  // The three fields describe one position: lineStart is the offset of the first byte of the
  // 1-based line that holds pos. Move them through advance or copy the whole struct, or columns go
  // wrong.
  struct Cursor {
    size_t pos = 0;
    long line = 1;
    size_t lineStart = 0;
  };

  Place place() const {
    long column = 1;
    for (size_t i = at_.lineStart; i < at_.pos; ++i) {
      // Counts characters rather than bytes by leaving out UTF-8 continuation bytes. For the bytes
      // C3 A9, C3 masks to C0 and counts, A9 masks to 80 and does not, so the column grows by one.
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    return {at_.line, column};
  }

  void advance(size_t to) {
    for (size_t nl = text_.find('\n', at_.pos); nl != std::string_view::npos && nl < to;
         nl = text_.find('\n', nl + 1)) {
      ++at_.line;
      at_.lineStart = nl + 1;
    }
    at_.pos = to;
  }

  // Moves past a construct that holds no start tag.
  bool skipOver(std::string_view rest, std::string_view begin, std::string_view end) {
    // `rest` must begin at the cursor, because the search for the end marker starts from at_.pos.
    // On false the cursor has not moved, so the next kind can be tried.
    if (rest.substr(0, begin.size()) != begin) return false;
    size_t close = text_.find(end, at_.pos + begin.size());
    // An unterminated construct runs to the end of the text; the next search for '<' then finds
    // nothing and attributesOf returns nullopt.
    advance(close == std::string_view::npos ? text_.size() : close + end.size());
    return true;
  }

  // Wider than XML's own rule for names: all that does not separate parts of a tag is accepted, so
  // colons and non-ASCII bytes stay in the name. The cast is needed because isspace is undefined
  // for negative char values.
  static bool nameChar(char c) {
    return !isspace(static_cast<unsigned char>(c)) && c != '=' && c != '/' && c != '>' &&
           c != '<' && c != '"' && c != '\'';
  }

  // Leaves the cursor just after the name. The result is empty when no name character stands at
  // `from`.
  std::string lexName(size_t from) {
    size_t end = from;
    while (end < text_.size() && nameChar(text_[end])) ++end;
    advance(end);
    return std::string(text_.substr(from, end - from));
  }

  // Expects the cursor just after the tag name and stops after the closing '>'. For ` a="x>y"
  // b='1'/>` it records a and b: the quoted value is jumped over whole, so its '>' does not end
  // the tag, and '=', '/' and blanks are stepped over one at a time.
  void lexAttributes(std::map<std::string, Place> &attributes) {
    while (at_.pos < text_.size()) {
      char c = text_[at_.pos];
      if (c == '>') {
        advance(at_.pos + 1);
        return;
      }
      if (c == '<') return;  // a broken tag: the next one starts here
      if (c == '"' || c == '\'') {
        size_t close = text_.find(c, at_.pos + 1);
        advance(close == std::string_view::npos ? text_.size() : close + 1);
      } else if (nameChar(c)) {
        // Taken first because lexName moves the cursor past the name. emplace keeps the first
        // place when a name is repeated.
        Place start = place();
        attributes.emplace(lexName(at_.pos), start);
      } else {
        advance(at_.pos + 1);
      }
    }
  }

  std::string_view text_;
  Cursor at_;
};

// A newline at the offset itself is not counted, so it belongs to the line it ends. The offset
// must not exceed the text's length.
long lineAt(std::string_view text, size_t offset) {
  return 1 + static_cast<long>(
                 std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// One line per finding: libxml2 ends messages with a newline and some span two lines.
std::string oneLine(const char *message) {
  std::string out;
  for (const char *c = message ? message : ""; *c; ++c) {
    char ch = *c == '\n' || *c == '\r' ? ' ' : *c;
    // Drops a blank at the start or after another blank, so "a\n b\n" becomes "a b" once the
    // trailing blank is popped below.
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// libxml2 calls this for each complaint, with the vector that parseCatalog registered as context.
// A line that is not positive becomes 1 and a missing column becomes 0; reportParseErrors relies
// on lines being at least 1. For elements left open, str1 is the name and int1 the line of the
// start tag.
void collectError(void *context, xmlErrorPtr error) {
  if (!error) return;
  static_cast<std::vector<ParseError> *>(context)->push_back(
      {{error->line > 0 ? error->line : 1, error->int2 > 0 ? error->int2 : 0},
       error->code,
       oneLine(error->message),
       error->str1 ? error->str1 : "",
       error->int1});
}

// `done` counts the bytes already handed out and never exceeds the text's size, so the subtraction
// in readChunk cannot wrap.
struct Reader {
  std::string_view text;
  size_t done = 0;
};

// Hands out at most `length` bytes per call; 0 tells libxml2 that the input has ended. Ten bytes
// read with a length of 4 go out as 4, 4, 2 and then 0.
int readChunk(void *context, char *buffer, int length) {
  Reader &reader = *static_cast<Reader *>(context);
  size_t n = std::min(static_cast<size_t>(length), reader.text.size() - reader.done);
  memcpy(buffer, reader.text.data() + reader.done, n);
  reader.done += n;
  return static_cast<int>(n);
}

// Nothing to release, as the Reader is a local of parseCatalog.
int closeReader(void *) { return 0; }

// The parser codes whose name and open line are matched against elements by neverClosed and
// foldOpenTags.
bool leftOpen(int code) {
  return code == XML_ERR_TAG_NAME_MISMATCH || code == XML_ERR_TAG_NOT_FINISHED;
}

// Good for one run of lint: the text scan does not start over and the counters add up. It keeps
// references to the catalog and the report and uses node pointers as keys, so both objects and the
// tree must outlive it.
class Linter {
 public:
  Linter(const ParsedCatalog &parsed, Report &report)
      : parsed_(parsed), report_(report), source_(parsed.text) {
    for (const ParseError &e : parsed.errors) {
      // A multimap, because several elements of the same name can be left open.
      if (leftOpen(e.code)) open_.emplace(e.name, e.openLine);
    }
  }

  void lint() {
    xmlNode *root = xmlDocGetRootElement(parsed_.doc);
    // Consumes the root's start tag, so a child with the same name ending on the same line is not
    // given the root's attributes.
    placeOf(root);
    for (xmlNode *node = root->children; node; node = node->next) {
      if (!isElement(node)) continue;
      int id = listIdOf(node);
      if (id >= 0) {
        lintList(node, id);
      } else if (isEntry(node)) {
        Place at = placeOf(node);
        report_.add(at, Severity::Error,
                    "entry outside a list is not loaded: put it inside one of the five lists",
                    "entries not loaded");
      } else {
        lintNotAList(node, nullptr);
      }
    }
    // These three steps must follow the walk, which fills unwritten_, anim_ and folded_. Run
    // earlier, they would count too few entries, miss duplicates and repeat complaints that a
    // finding already explains.
    lintDefaults();
    lintAnimationDuplicates();
    reportParseErrors(parsed_.errors, true, folded_, report_);
  }

  // Static so that lintCatalog can use it when there is no tree to walk. `folded` holds positions
  // in `errors`, not lines or codes.
  static void reportParseErrors(const std::vector<ParseError> &errors, bool accepted,
                                const std::set<size_t> &folded, Report &report) {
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
                 "parser messages");
    }
  }

 private:
  // Elements stand at the line where their start tag ends, as the other commands print them.
  Place placeOf(const xmlNode *node) {
    // The lookup moves the scan forward, so it is done once per node and its result kept, even the
    // empty map for an element the parser made up. The first call for each element must therefore
    // come in document order.
    if (!tags_.count(node)) tags_.emplace(node, source_.attributesOf(node).value_or(Attributes()));
    return {xmlGetLineNo(node), 0};
  }

  Place placeOf(const xmlNode *element, const std::string &attributeName) {
    // Makes sure the element has its record, without which at() would throw.
    placeOf(element);
    const Attributes &attributes = tags_.at(element);
    auto at = attributes.find(attributeName);
    // The map is keyed by the name as written. An attribute that is not in the tag under that
    // name, such as one supplied by a DTD default, gets the element's line and column 0.
    return at != attributes.end() ? at->second : Place{xmlGetLineNo(element), 0};
  }

  // Whether the parser reported `element` as never closed.
  bool neverClosed(const xmlNode *element) {
    auto range = open_.equal_range(writtenName(element));
    long line = xmlGetLineNo(element);
    for (auto it = range.first; it != range.second; ++it) {
      // libxml2 names the line where the start tag begins, the node where it ends.
      if (it->second <= line && it->second > line - 64) return true;
    }
    return false;
  }

  // The parser's complaints about elements left open in this subtree (and the root's, which
  // follows from them) add nothing to a finding that names the cause.
  void foldOpenTags(const xmlNode *top) {
    // Holds the written name and line of `top` and of each element below it; an error is folded
    // when it fits one of them or names the root.
    std::set<std::pair<std::string, long>> inside;
    collectOpen(top, inside);
    const xmlNode *root = xmlDocGetRootElement(parsed_.doc);
    for (size_t i = 0; i < parsed_.errors.size(); ++i) {
      const ParseError &e = parsed_.errors[i];
      if (!leftOpen(e.code)) continue;
      bool ofRoot = e.name == writtenName(root);
      bool within = false;
      for (const auto &[name, line] : inside) {
        if (e.name == name && e.openLine <= line && e.openLine > line - 64) within = true;
      }
      // The index is stored because reportParseErrors goes through the same vector by position.
      if (ofRoot || within) folded_.insert(i);
    }
  }

  void collectOpen(const xmlNode *node, std::set<std::pair<std::string, long>> &into) {
    into.emplace(writtenName(node), xmlGetLineNo(node));
    for (const xmlNode *child = node->children; child; child = child->next) {
      if (isElement(child)) collectOpen(child, into);
    }
  }

  // An element that is not a list, under the root or inside a list: what it holds is lost.
  void lintNotAList(xmlNode *node, const schema::ListSpec *in) {
    // A null `in` means the element stands directly under the root; otherwise it is the list that
    // holds the element.
    const Place at = placeOf(node);
    const std::string name = writtenName(node), local = afterPrefix(name);
    // Only an undeclared prefix gets here: with a declared one the local name is already the entry
    // name and the callers treat the element as an entry.
    const bool meantEntry = local == schema::kEntryName;
    // An entry hidden by its prefix counts itself. One with no children gives 1, so it is reported
    // as a lost entry and not as a harmless unknown element.
    size_t held = entriesUnder(node) + (meantEntry ? 1 : 0);
    std::string why;
    if (meantEntry || std::find(kListNames.begin(), kListNames.end(), local) != kListNames.end())
      why = ": its prefix is not declared, so the loader sees the name " + quoted(name);
    else if (in && listIdOf(node) >= 0)
      why = " (list elements do not nest)";
    else
      why = in ? didYouMean(name, {schema::kEntryName}) : didYouMean(name, kListNames);
    const std::string where = in ? std::string(" in ") + in->name : "";
    if (held == 0) {
      report_.add(at, Severity::Warning,
                  "unknown element " + quoted(name) + where + " is ignored" + why,
                  "unknown elements");
    } else if (meantEntry) {
      report_.add(at, Severity::Error, "entry " + quoted(name) + where + " is not loaded" + why,
                  "entries not loaded");
    } else {
      report_.add(at, Severity::Error,
                  quoted(name) + where + " is not a list: its " + entries(held) + " " +
                      (held == 1 ? "is" : "are") + " not loaded" + why,
                  "entries not loaded");
    }
  }

  // A declared prefix is harmless: the loader compares local names.
  void notePrefix(const xmlNode *element) {
    // A default namespace has no prefix and an undeclared prefix leaves ns null; both return here.
    if (!element->ns || !element->ns->prefix) return;
    report_.add(placeOf(element), Severity::Note,
                quoted(writtenName(element)) + " is read as " + nameOf(element) +
                    ": the loader compares local names and ignores the prefix",
                "prefixed names");
  }

  void lintList(xmlNode *list, int id) {
    const schema::ListSpec &spec = kLists[id];
    Place at = placeOf(list);
    notePrefix(list);
    for (xmlAttr *attr = list->properties; attr; attr = attr->next) {
      std::string name = writtenName(attr->name, attr->ns);
      report_.add(placeOf(list, name), Severity::Warning,
                  "attribute " + quoted(name) + " of " + spec.name +
                      " is ignored: only the entries' attributes are read",
                  "ignored attributes");
    }
    // When a list lacks its end tag, recovery puts the elements that follow inside it. Children
    // that are lists or hold entries are the sign of this; a plain unknown element is not.
    std::vector<xmlNode *> swallowed;
    for (xmlNode *child = list->children; child; child = child->next) {
      if (isElement(child) && !isEntry(child) && (listIdOf(child) >= 0 || entriesUnder(child)))
        swallowed.push_back(child);
    }
    // Both signs are needed. A list left open that swallowed nothing keeps the parser's own
    // message, and nested lists without such a message are reported one by one below.
    const bool rootCause = !swallowed.empty() && neverClosed(list);
    if (rootCause) {
      std::vector<std::string> names;
      for (xmlNode *child : swallowed)
        names.push_back(writtenName(child) + " (line " + std::to_string(xmlGetLineNo(child)) + ")");
      report_.add(at, Severity::Error,
                  std::string(spec.name) + " is never closed: " + joined(names) +
                      (names.size() == 1 ? " falls inside it and is not loaded"
                                         : " fall inside it and are not loaded"),
                  "elements never closed");
      foldOpenTags(list);
    }
    // Entries directly in the list are checked even when it is never closed. Swallowed children
    // are left out then, since the finding above already names them.
    for (xmlNode *child = list->children; child; child = child->next) {
      if (!isElement(child)) continue;
      if (isEntry(child)) {
        lintEntry(child, id);
      } else if (!rootCause ||
                 std::find(swallowed.begin(), swallowed.end(), child) == swallowed.end()) {
        lintNotAList(child, &spec);
      }
    }
  }

  // Attribute names and children are checked first, so they are reported even for an entry without
  // PackageName. The checks that need a package follow, and duplicates are judged last.
  void lintEntry(xmlNode *entry, int id) {
    const Place at = placeOf(entry);
    notePrefix(entry);
    const schema::ListSpec &spec = kLists[id];
    const std::string list = spec.name;

    std::optional<std::string> package = attribute(entry, schema::kPackageName);
    // The attribute the author may have meant as PackageName, when it is missing.
    std::string meantPackage;
    // Runs only when PackageName is missing. It looks for an undeclared prefix, as in
    // "p:PackageName", or a misspelling whose closest known name is PackageName; with several
    // candidates the last one stays.
    for (xmlAttr *attr = entry->properties; attr && !package; attr = attr->next) {
      std::string name = text(attr->name);
      if (name != schema::kPackageName && (afterPrefix(name) == schema::kPackageName ||
                                           closest(name, kEntryAttributes) == schema::kPackageName))
        meantPackage = writtenName(attr->name, attr->ns);
    }

    for (xmlAttr *attr = entry->properties; attr; attr = attr->next) {
      // `name` is what the loader compares, while `shown` is the spelling in the file, under which
      // its place is found.
      std::string name = text(attr->name), shown = writtenName(attr->name, attr->ns);
      bool known = std::find(kEntryAttributes.begin(), kEntryAttributes.end(), name) !=
                   kEntryAttributes.end();
      Place where = placeOf(entry, shown);
      // The finding about the missing PackageName already names this attribute.
      if (shown == meantPackage) continue;
      // With p undeclared, "p:VersionCode" is itself the local name: it is unknown, but its part
      // after the colon is known, which gives the first case. With p declared, the local name is
      // VersionCode and only the note about the prefix applies.
      std::string local = afterPrefix(name);
      if (!known && std::find(kEntryAttributes.begin(), kEntryAttributes.end(), local) !=
                        kEntryAttributes.end()) {
        report_.add(where, Severity::Warning,
                    "attribute " + quoted(shown) +
                        " is invisible to the loader: its prefix is not declared, so it is not " +
                        local,
                    "prefixed names");
      } else if (!known) {
        report_.add(where, Severity::Warning,
                    "unknown attribute " + quoted(shown) + " is ignored" +
                        didYouMean(name, kEntryAttributes),
                    "unknown attributes");
      } else if (attr->ns && attr->ns->prefix) {
        report_.add(where, Severity::Note,
                    quoted(shown) + " is read as " + name +
                        ": the loader compares local names and ignores the prefix",
                    "prefixed names");
      }
    }
    lintEntryChildren(entry);

    std::optional<std::string> activity = attribute(entry, schema::kActivityName);
    std::optional<std::string> version = attribute(entry, schema::kVersionCode);
    const bool comparesActivity = schema::comparesActivity(spec);
    const bool comparesVersion = schema::comparesVersion(spec);

    if (activity && !comparesActivity) {
      report_.add(placeOf(entry, schema::kActivityName), Severity::Warning,
                  "ActivityName is ignored in " + list +
                      ": the list keeps the package alone and lists only a bare package name",
                  "ignored attributes");
    }
    if (version && !comparesVersion) {
      report_.add(
          placeOf(entry, schema::kVersionCode), Severity::Warning,
          "VersionCode is ignored in " + list +
              (schema::readsScales(spec)
                   ? ": the list never lists a string that carries a version code"
                   : ": the list keeps the package alone and lists only a bare package name"),
          "ignored attributes");
    }
    for (const char *scale : kScaleAttributes) {
      if (!schema::readsScales(spec) && attribute(entry, scale)) {
        report_.add(
            placeOf(entry, scale), Severity::Warning,
            std::string(scale) + " is ignored in " + list + ": only AnimTriggerApps reads scales",
            "ignored attributes");
      }
    }
    for (size_t a = 0; a < std::size(kKept); ++a) {
      // Counts the entries a declared default would change, for lintDefaults. It comes before the
      // return below, so entries without PackageName are counted too.
      if (keeps(spec, a) && !written(entry, kKept[a])) ++unwritten_[a];
    }
    if (!package) {
      std::string hint = meantPackage.empty()
                             ? ""
                             : " (did you mean 'PackageName' for " + quoted(meantPackage) + "?)";
      report_.add(meantPackage.empty() ? at : placeOf(entry, meantPackage), Severity::Error,
                  "entry without PackageName is not loaded" + hint, "entries not loaded");
      // Without a package there is nothing to compare, so the entry enters neither seen_ nor
      // anim_.
      return;
    }
    if (package->empty()) {
      report_.add(placeOf(entry, schema::kPackageName), Severity::Warning,
                  "empty PackageName: the entry can never match", "values that never match");
    }
    // An empty value passes through checkName without a finding, so it is not reported twice.
    checkName(entry, schema::kPackageName, *package);
    if (comparesActivity && activity) {
      if (activity->empty()) {
        report_.add(placeOf(entry, schema::kActivityName), Severity::Warning,
                    "empty ActivityName: the entry can never match (leave the attribute out to "
                    "match every activity of the package)",
                    "values that never match");
      } else if (activity->front() == '.') {
        report_.add(placeOf(entry, schema::kActivityName), Severity::Warning,
                    "ActivityName " + quoted(*activity) +
                        " starts with a dot: the host always sends the full class name, so it "
                        "can never match (did you mean " +
                        quoted(*package + *activity) + "?)",
                    "values that never match");
      }
      checkName(entry, schema::kActivityName, *activity);
    }
    // An absent code matches every version and an empty one matches none. One character outside
    // 0-9 is enough for the second warning, so both "1.0" and " 12" get it.
    if (comparesVersion && version) {
      if (version->empty()) {
        report_.add(placeOf(entry, schema::kVersionCode), Severity::Warning,
                    "empty VersionCode: the entry can never match (leave the attribute out to "
                    "match every version)",
                    "values that never match");
      } else if (version->find_first_not_of("0123456789") != std::string::npos) {
        report_.add(placeOf(entry, schema::kVersionCode), Severity::Warning,
                    "VersionCode " + quoted(*version) +
                        " is not a non-negative decimal integer: the host sends its version "
                        "code as one, so it can never match",
                    "values that never match");
      }
    }
    // Duplicates in this list depend on which entry's scales win, which is known only after all
    // entries are read. The entry is recorded for lintAnimationDuplicates instead of being looked
    // up in seen_.
    if (schema::readsScales(spec)) {
      lintScales(entry, *package, activity);
      return;
    }

    // Builds a key from the fields this list compares. \x01 comes before a value and \x02 stands
    // for an absent one, so absent and empty differ: package a with activity b and no version
    // gives "a\x01b\x02" in a list that compares all three.
    std::string key = *package;
    if (comparesActivity) key += activity ? "\x01" + *activity : "\x02";
    if (comparesVersion) key += version ? "\x01" + *version : "\x02";
    auto [previous, fresh] = seen_[id].emplace(key, at.line);
    if (!fresh) {
      report_.add(at, Severity::Warning,
                  "duplicate of " + quoted(*package) + " at line " +
                      std::to_string(previous->second) + " in " + list +
                      ": that entry answers first, this one is never used",
                  "duplicates");
    }
  }

  // An entry's children are never read: entries among them are lost.
  void lintEntryChildren(xmlNode *entry) {
    std::vector<std::string> lost;
    size_t held = entriesUnder(entry);
    // An entry left open takes in the entries after it. One finding names that cause and the
    // parser's matching complaints are folded, so the children are not reported one by one.
    if (held && neverClosed(entry)) {
      report_.add(placeOf(entry), Severity::Error,
                  std::string(schema::kEntryName) + " is never closed: the " + entries(held) +
                      " after it fall inside it and " + (held == 1 ? "is" : "are") + " not loaded",
                  "elements never closed");
      foldOpenTags(entry);
      return;
    }
    for (xmlNode *child = entry->children; child; child = child->next) {
      if (!isElement(child)) continue;
      // Counts the child itself if it is an entry, so each direct child gives one finding that
      // covers all it holds.
      size_t inside = entriesUnder(child) + (isEntry(child) ? 1 : 0);
      if (inside) {
        report_.add(placeOf(child), Severity::Error,
                    "element " + quoted(writtenName(child)) + " inside an entry is not read, so " +
                        entries(inside) + (inside == 1 ? " is" : " are") + " not loaded",
                    "entries not loaded");
      } else {
        report_.add(
            placeOf(child), Severity::Warning,
            "element " + quoted(writtenName(child)) +
                " inside an entry is ignored: the library reads only the entry's attributes",
            "ignored elements");
      }
    }
  }

  // Values are compared byte for byte with tokens of a "/"-separated string.
  void checkName(const xmlNode *entry, const char *name, const std::string &value) {
    Place where = placeOf(entry, name);
    // The slash is tested first and the blank only after it, so a value with both gets one
    // warning.
    if (value.find('/') != std::string::npos) {
      report_.add(where, Severity::Warning,
                  std::string(name) + " " + quoted(value) +
                      " holds '/', which separates the fields of the host's string: it can never "
                      "match",
                  "values that never match");
    } else if (std::any_of(value.begin(), value.end(), [](char c) {
                 return isspace(static_cast<unsigned char>(c)) ||
                        iscntrl(static_cast<unsigned char>(c));
               })) {
      report_.add(where, Severity::Warning,
                  std::string(name) + " " + quoted(value) +
                      " holds a blank or control character: names carry none and are compared "
                      "byte for byte, so it can never match",
                  "values that never match");
    }
  }

  // What the host gets for a scale text, read as the library reads it; "" when nothing to say.
  static std::pair<Severity, std::string> judgeScale(const std::string &value) {
    const char *start = value.c_str();
    char *end = nullptr;
    // strtof sets errno only on trouble, so a value left by earlier code would look like a range
    // error. It is read right after the call, before formatFloat can change it.
    errno = 0;
    float got = strtof(start, &end);
    const bool range = errno == ERANGE;
    const std::string gets = ": the host gets " + formatFloat(got);
    // Finds the first character after blanks and sign, where the hexadecimal test must look: "
    // -0x10" has its 0 at this point.
    const char *number = start;
    while (isspace(static_cast<unsigned char>(*number))) ++number;
    if (*number == '+' || *number == '-') ++number;
    while (end && isspace(static_cast<unsigned char>(*end))) ++end;
    // "1.5x" stops at the x and the host gets 1.5; "" and "abc" convert nothing and give 0. This
    // comes before the hexadecimal test, so "0x10", which strtof reads in full as 16, goes on to
    // that one.
    if (end == start || (end && *end))
      return {Severity::Warning, " does not read fully as a number" + gets};
    if (number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
      return {Severity::Warning, " is a hexadecimal form" + gets};
    // The order matters from here on: comparisons with NaN are false, so it must be caught first,
    // and minus infinity must be caught before the test for negative values.
    if (isnan(got)) return {Severity::Warning, " is not a number" + gets};
    if (isinf(got) || range) return {Severity::Warning, " is out of float range" + gets};
    if (got == -1.0f)
      return {Severity::Note, " -1 is the value that tells the host 'no scale given'"};
    if (got < 0) return {Severity::Warning, " is negative" + gets};
    return {Severity::Note, ""};
  }

  void lintScales(xmlNode *entry, const std::string &package,
                  const std::optional<std::string> &activity) {
    // The empty braces set all scale flags to false.
    AnimEntry record{placeOf(entry).line, package, activity, {}};
    bool anyScale = false;
    for (size_t type = 0; type < schema::kScaleTypeCount; ++type) {
      std::optional<std::string> value = attribute(entry, kScaleAttributes[type]);
      if (!value) continue;
      anyScale = true;
      // Set even when the text is malformed, because the loader still takes a value from it and
      // that value can replace an earlier one.
      record.scales[type] = true;
      auto [severity, verdict] = judgeScale(*value);
      if (!verdict.empty()) {
        // judgeScale returns a note with text only for -1, so the severity alone tells the two
        // kinds of finding apart.
        bool minusOne = severity == Severity::Note;
        report_.add(
            placeOf(entry, kScaleAttributes[type]), severity,
            std::string(kScaleAttributes[type]) + (minusOne ? "" : " " + quoted(*value)) + verdict,
            minusOne ? "scales of -1" : "scale values");
      }
    }
    // Tested before anyScale: scales are looked up by activity, so even written ones are of no use
    // without it.
    if (!activity) {
      report_.add(placeOf(entry), Severity::Warning,
                  "AnimTriggerApps entry without ActivityName lists every activity of " +
                      quoted(package) +
                      " but supplies no scale: those activities get -1 unless another entry "
                      "names them",
                  "entries without ActivityName");
    } else if (!anyScale) {
      report_.add(placeOf(entry), Severity::Note,
                  "no scale attribute: the host gets -1 for every scale of " +
                      quoted(package + "/" + *activity),
                  "entries without scales");
    }
    // Added in the order of the walk; lintAnimationDuplicates takes a later index to mean a later
    // entry.
    anim_.push_back(std::move(record));
  }

  // Scales are found by activity alone and the last entry that gives one wins. Of two entries
  // with the same package and activity, the one that wins no scale is the one that does nothing.
  void lintAnimationDuplicates() {
    // For each scale, maps an activity to the index in anim_ of the last entry that gives it.
    std::map<std::string, size_t> winner[schema::kScaleTypeCount];
    for (size_t i = 0; i < anim_.size(); ++i) {
      if (!anim_[i].activity) continue;
      for (size_t type = 0; type < schema::kScaleTypeCount; ++type) {
        if (!anim_[i].scales[type]) continue;
        auto [previous, fresh] = winner[type].emplace(*anim_[i].activity, i);
        // Only a change of package is noted here, since the same package is handled as a duplicate
        // below. If entries 0, 1 and 2 give one scale for one activity, with packages a, b and b,
        // entry 1 is noted as replacing a, entry 2 is not noted, and 2 stays the winner.
        if (!fresh && anim_[previous->second].package != anim_[i].package) {
          report_.add({anim_[i].line, 0}, Severity::Note,
                      std::string(kScaleAttributes[type]) + " for activity " +
                          quoted(*anim_[i].activity) + " replaces the one of " +
                          quoted(anim_[previous->second].package) + " at line " +
                          std::to_string(anim_[previous->second].line) +
                          ": scales are found by activity alone, so the last entry wins for every "
                          "listed package",
                      "scales replaced");
        }
        previous->second = i;
      }
    }
    auto wins = [&](size_t i) {
      for (size_t type = 0; type < schema::kScaleTypeCount; ++type) {
        // An entry without activity gets end(), so it cannot win.
        auto it = anim_[i].activity ? winner[type].find(*anim_[i].activity) : winner[type].end();
        if (it != winner[type].end() && it->second == i) return true;
      }
      return false;
    };
    // The optional in the key keeps entries without an activity apart from those with an empty
    // one. Indices are added in rising order, so front() is the earliest entry.
    std::map<std::pair<std::string, std::optional<std::string>>, std::vector<size_t>> groups;
    for (size_t i = 0; i < anim_.size(); ++i)
      groups[{anim_[i].package, anim_[i].activity}].push_back(i);
    for (const auto &[key, members] : groups) {
      if (members.size() < 2) continue;
      std::vector<size_t> keep;
      for (size_t i : members) {
        if (wins(i)) keep.push_back(i);
      }
      // No member wins when the group has no activity or no scales, or when other packages
      // replaced them all. The first is then kept and the rest are reported.
      if (keep.empty()) keep.push_back(members.front());
      for (size_t i : members) {
        // Several members can be kept. If 0 and 1 give the first scale and 2 gives the second, 1
        // and 2 win one each; only 0 is reported, with the line of 2.
        if (std::find(keep.begin(), keep.end(), i) != keep.end()) continue;
        report_.add({anim_[i].line, 0}, Severity::Warning,
                    "duplicate of " + quoted(key.first + "/" + key.second.value_or("*")) +
                        " at line " + std::to_string(anim_[keep.back()].line) +
                        " in AnimTriggerApps: that entry lists the activity and its scales win, "
                        "this one supplies nothing",
                    "duplicates");
      }
    }
  }

  // A DTD default reaches the records: the loader's xmlHasProp and xmlGetProp return it.
  void lintDefaults() {
    // Looks at the internal subset, the declarations written in the catalog itself.
    const xmlDtd *dtd = parsed_.doc->intSubset;
    if (!dtd) return;
    for (const xmlNode *node = dtd->children; node; node = node->next) {
      if (node->type != XML_ATTRIBUTE_DECL) continue;
      // The cast is valid for this node type only: libxml2 lays out xmlAttribute with the same
      // leading fields as xmlNode.
      const xmlAttribute *decl = reinterpret_cast<const xmlAttribute *>(node);
      if (!decl->defaultValue || text(decl->elem) != schema::kEntryName) continue;
      const std::string name = text(decl->name);
      auto kept = std::find(std::begin(kKept), std::end(kKept), name);
      if (kept == std::end(kKept)) continue;
      // The position in kKept is also the index into unwritten_. The finding is made even when the
      // count is 0.
      size_t changed = unwritten_[kept - std::begin(kKept)];
      report_.add(declarationPlace(name), Severity::Error,
                  "<!ATTLIST> default " + name + "=\"" + text(decl->defaultValue) +
                      "\" reaches the records: the loader reads declared defaults, so it changes " +
                      entries(changed) + " written without " + name,
                  "DTD defaults");
    }
  }

  // The attribute's name inside the <!ATTLIST that declares it for an entry.
  Place declarationPlace(const std::string &name) {
    // Searches the text because declaration nodes carry no place. A declaration must mention both
    // the entry element and the attribute; if none does, the line of the DOCTYPE is used.
    std::string_view all = parsed_.text;
    for (size_t at = all.find("<!ATTLIST"); at != std::string_view::npos;
         at = all.find("<!ATTLIST", at + 1)) {
      size_t end = all.find('>', at);
      std::string_view decl = all.substr(at, end == std::string_view::npos ? end : end - at);
      if (decl.find(schema::kEntryName) == std::string_view::npos) continue;
      size_t found = decl.find(name);
      if (found == std::string_view::npos) continue;
      // `found` counts from the start of the declaration, so `at` is added to get an offset in the
      // whole text.
      return {lineAt(all, at + found), 0};
    }
    return {lineOf(all, "<!DOCTYPE"), 0};
  }

  // The attributes a DTD default can change, and in which lists it reaches a record.
  static constexpr const char *kKept[] = {schema::kPackageName, schema::kActivityName,
                                          schema::kVersionCode, kScaleAttributes[0],
                                          kScaleAttributes[1],  kScaleAttributes[2]};
  // The case numbers are positions in kKept: 0 to 2 are package, activity and version, and the
  // scales come after. Reordering kKept means changing them too.
  static bool keeps(const schema::ListSpec &spec, size_t attribute) {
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

  struct AnimEntry {
    long line;
    std::string package;
    std::optional<std::string> activity;
    // Records which scales the entry gives, not their values.
    bool scales[schema::kScaleTypeCount];
  };

  const ParsedCatalog &parsed_;
  Report &report_;
  Source source_;
  using Attributes = std::map<std::string, Place>;
  std::map<const xmlNode *, Attributes> tags_;
  std::multimap<std::string, long> open_;
  std::set<size_t> folded_;
  std::map<std::string, long> seen_[kWhiteListCount];
  std::vector<AnimEntry> anim_;
  // Runs parallel to kKept: one count for each attribute.
  size_t unwritten_[std::size(kKept)] = {};
};

}  // namespace

long lineOf(std::string_view content, std::string_view needle) {
  size_t at = content.find(needle);
  return at == std::string_view::npos ? 1 : lineAt(content, at);
}

ParsedCatalog::~ParsedCatalog() {
  if (doc) xmlFreeDoc(doc);
}

void parseCatalog(std::string_view content, const std::string &file, ParsedCatalog &parsed) {
  if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    content.remove_prefix(kByteOrderMark.size());
  parsed.text = content;
  // Collect the complaints for this read only, then hand back whatever handler was there.
  xmlStructuredErrorFunc previous = xmlStructuredError;
  void *previousContext = xmlStructuredErrorContext;
  // The handler is global to libxml2 and points into `parsed`. It must be put back before `parsed`
  // goes away, so no return may come between here and the restoring call.
  xmlSetStructuredErrorFunc(&parsed.errors, collectError);
  // Read through callbacks, as the library's descriptor is read: no int-sized buffer. Big
  // lines keep line numbers past 65535 right.
  Reader reader{content};
  // The Reader may be a local because xmlReadIO reads all it needs before it returns. Recovery
  // gives a tree for most malformed input, but doc can still be null, which lintCatalog tests for.
  parsed.doc = xmlReadIO(readChunk, closeReader, &reader, file.c_str(), "UTF-8",
                         XML_PARSE_RECOVER | XML_PARSE_BIG_LINES);
  xmlSetStructuredErrorFunc(previousContext, previous);
}

void lintCatalog(const ParsedCatalog &parsed, bool accepted, Report &report) {
  // The walk needs a root element. Without one, or when the catalog was not accepted, only the
  // parser's complaints are reported, with nothing folded.
  if (!accepted || !parsed.doc || !xmlDocGetRootElement(parsed.doc)) {
    Linter::reportParseErrors(parsed.errors, accepted, {}, report);
    return;
  }
  Linter(parsed, report).lint();
}

}  // namespace zangt::tool
