#include "probe/refusal.h"

#include <algorithm>
#include <optional>

#include "catalog/catalog_limits.h"
#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "xml/catalog_parse.h"
#include "xml/catalog_source.h"

namespace zangt::tool {
namespace {

// What an explanation reads: the library's verdict, the file's bytes and the tool's reading of
// them (null for a blank or UTF-16 file, which need none).
struct Facts {
  const Verdict &verdict;
  std::string_view content;
  xmlDoc *doc;
};

// A cause the refusal may have: what it says after "rejected by the library", with the place
// of the cause when the text shows one; nothing when the cause does not hold.
using Cause = std::optional<std::string> (*)(const Facts &facts, Place &at);

bool logged(const std::vector<LogLine> &log, const char *text) {
  return std::any_of(log.begin(), log.end(),
                     [&](const LogLine &line) { return logText(line) == text; });
}

std::string quotedLine(const char *line) { return std::string(" (\"") + line + "\")"; }

std::optional<std::string> noMarkup(const Facts &facts, Place &) {
  const size_t mark = schema::byteOrderMarkLength(facts.content.data(), facts.content.size());
  if (!holdsNoMarkup(facts.content.substr(mark))) return std::nullopt;
  return ": the file holds no markup" + quotedLine(schema::kRefusedUnparsed);
}

std::optional<std::string> wrongRoot(const Facts &facts, Place &at) {
  if (!logged(facts.verdict.loadLog, schema::kRefusedWrongRoot)) return std::nullopt;
  xmlNode *root = facts.doc ? xmlDocGetRootElement(facts.doc) : nullptr;
  std::string name = root ? reinterpret_cast<const char *>(root->name) : "";
  if (root) at.line = elementLine(root);
  return ": the root element is " + quoted(name) + ", not " + quoted(schema::kRootName) +
         didYouMean(name, {schema::kRootName}) + quotedLine(schema::kRefusedWrongRoot);
}

// The loader forces UTF-8, so a UTF-16 file never gets as far as its root element.
std::optional<std::string> utf16(const Facts &facts, Place &) {
  if (!startsAsUtf16(facts.content)) return std::nullopt;
  const std::string_view c = facts.content;
  const bool marked = (c[0] == '\xFF' && c[1] == '\xFE') || (c[0] == '\xFE' && c[1] == '\xFF');
  const bool little = c[0] == '\xFF' || c[1] == '\0';
  std::string says = std::string(": the file is UTF-16") +
                     (marked   ? ""
                      : little ? " (little-endian, without a byte-order mark)"
                               : " (big-endian, without a byte-order mark)") +
                     ", and the library reads the catalog as UTF-8 whatever its declaration "
                     "says: save it as UTF-8";
  const std::vector<LogLine> &log = facts.verdict.loadLog;
  if (!log.empty()) says += " (\"" + logText(log.back()) + "\")";
  return says;
}

// The loader skips one UTF-8 byte-order mark; a second is text before the root element.
std::optional<std::string> secondByteOrderMark(const Facts &facts, Place &) {
  const size_t first = schema::byteOrderMarkLength(facts.content.data(), facts.content.size());
  if (!first ||
      schema::byteOrderMarkLength(facts.content.data() + first, facts.content.size() - first) == 0)
    return std::nullopt;
  return ": a second UTF-8 byte-order mark stands at byte " + std::to_string(first) +
         ", after the first: the library skips one, and the parser takes the second for text "
         "before the root element, so it finds none; delete it" +
         quotedLine(schema::kRefusedEmpty);
}

std::optional<std::string> noRootElement(const Facts &facts, Place &) {
  if (!logged(facts.verdict.loadLog, schema::kRefusedEmpty)) return std::nullopt;
  return ": the document has no root element" + quotedLine(schema::kRefusedEmpty);
}

std::optional<std::string> declaredEntities(const Facts &facts, Place &at) {
  if (!facts.doc || !schema::declaresEntities(facts.doc)) return std::nullopt;
  at.line = lineOf(facts.content, "<!ENTITY");
  return ": the catalog declares entities, and the library refuses any catalog that does, so "
         "that expanding them cannot take unbounded time or memory" +
         quotedLine(schema::kRefusedUnparsed);
}

// The first of the loader's limits that the file passes, and the line where it does; `offset`
// is the byte where it does.
schema::Limit limitAt(std::string_view content, Place &at, size_t *offset = nullptr) {
  schema::ShapeScan scan{};
  schema::Limit limit = schema::scanShape(scan, content.data(), content.size());
  if (limit != schema::Limit::None) {
    std::string_view before = content.substr(0, scan.passedAt);
    at.line = 1 + static_cast<long>(std::count(before.begin(), before.end(), '\n'));
    if (offset) *offset = scan.passedAt;
  }
  return limit;
}

// The line where the comment that holds byte `offset` starts; 0 when no comment holds it.
long commentLineAt(std::string_view content, size_t offset) {
  long line = 0;
  Source source(content);
  source.onComment = [&](size_t begin, size_t end, Place from, Place) {
    if (begin <= offset && offset < end) line = from.line;
  };
  while (!line && source.next()) {
  }
  return line;
}

std::optional<std::string> internalSubset(const Facts &facts, Place &at) {
  Place found;
  if (limitAt(facts.content, found) != schema::Limit::InternalSubset) return std::nullopt;
  at = found;
  return ": the DOCTYPE opens an internal subset (\"[\"), which the library refuses wherever it "
         "stands, in a comment too: its declarations reach parser paths that no limit bounds "
         "(docs/catalog.md \"Limits\")" +
         quotedLine(schema::kRefusedUnparsed);
}

// The first of the loader's shape limits that the file passes, at the line where it does.
std::optional<std::string> passedLimit(const Facts &facts, Place &at) {
  size_t offset = 0;
  schema::Limit limit = limitAt(facts.content, at, &offset);
  if (limit == schema::Limit::None) return std::nullopt;
  const schema::LimitSpec &spec = schema::limitSpec(limit);
  // The library counts the bytes as they stand, a comment's text as well as markup.
  const long comment = commentLineAt(facts.content, offset);
  const std::string inComment =
      comment ? "; what passes it here is text inside the comment that starts at line " +
                    std::to_string(comment) +
                    ", which the library counts as it counts markup: reword the comment"
              : "";
  return ": the file passes one of the limits that keep the library's load linear in the "
         "file's size (" +
         std::string(spec.what) + ": more than " + std::to_string(spec.max) +
         ", docs/catalog.md \"Limits\")" + inComment + quotedLine(schema::kRefusedUnparsed);
}

std::optional<std::string> unparsed(const Facts &facts, Place &) {
  if (!logged(facts.verdict.loadLog, schema::kRefusedUnparsed)) return std::nullopt;
  return ": the parser could not build a document from the file" +
         quotedLine(schema::kRefusedUnparsed);
}

// The first cause that holds is the one said, so the order is the priority. A blank file is
// said as such, not as the parser's complaint about it. The library's wrong-root line comes
// next: it is logged only for a file that parsed, so it names the cause exactly. A UTF-16 file
// goes before the lines that reading it as UTF-8 made, which name no cause a reader can mend.
// Then an empty document; then the causes the library logs only as not parsed, the most
// particular first (a declared entity, an internal subset, a shape past a limit), and the
// parser's failure last.
constexpr Cause kCauses[] = {noMarkup,      wrongRoot,        utf16,          secondByteOrderMark,
                             noRootElement, declaredEntities, internalSubset, passedLimit,
                             unparsed};

}  // namespace

bool holdsNoMarkup(std::string_view content) {
  return content.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool startsAsUtf16(std::string_view content) {
  if (content.size() < 2) return false;
  const char a = content[0], b = content[1];
  // With its mark, or without: a '<' (or a blank) beside a NUL byte.
  auto ascii = [](char c) { return c == '<' || c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  return (a == '\xFF' && b == '\xFE') || (a == '\xFE' && b == '\xFF') || (ascii(a) && b == '\0') ||
         (a == '\0' && ascii(b));
}

Refusal refusal(const Verdict &verdict, xmlDoc *doc, std::string_view content) {
  // The root's name and a declared entity need a reading of the text; a UTF-16 or blank file
  // needs none.
  ParsedCatalog own;
  if (!doc && !holdsNoMarkup(content) && !startsAsUtf16(content)) {
    parseCatalog(content, "", own);
    doc = own.doc;
  }
  const Facts facts{verdict, content, doc};
  Refusal why{{}, "rejected by the library"};
  for (Cause cause : kCauses) {
    if (std::optional<std::string> says = cause(facts, why.place)) {
      why.message += *says;
      return why;
    }
  }
  why.message += " (parseWhiteListedAppsXml returned " + std::to_string(verdict.result) + ")";
  return why;
}

}  // namespace zangt::tool
