// A catalog read as the library reads it, with libxml2's complaints in one line each.
#pragma once

#include <stddef.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

#include "catalog/catalog_limits.h"
#include "xml/place.h"

namespace zangt::tool {

// A broken tag draws several complaints, so a large broken file holds millions: each is kept
// small, its texts in the ParsedCatalog's store.
struct ParseError {
  Place place;
  int code;
  // For an element left open: the line where it opens, and its name (libxml2's int1, str1).
  int openLine;
  const char *name;
  const char *message;  // one line
};
// A deque: growing it copies none of the complaints already held.
using ParseErrors = std::deque<ParseError>;

// The texts of the complaints: copied into blocks, each once while it repeats (a broken tag's
// complaints repeat line after line).
class ComplaintTexts {
 public:
  const char *keep(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0, size_ = 0;
  const char *recent_[8] = {};  // the texts kept last, the latest first
};

// Where the parser stopped before the end of the text (nesting past its depth limit, a NUL
// byte, a value past its size limit, markup after the root element): the library keeps what
// came before and drops the rest.
struct ParseStop {
  Place place;
  size_t offset;        // into the text parsed
  std::string message;  // the parser's complaint there
};

// The text read as the library reads it (one leading UTF-8 byte-order mark skipped, UTF-8
// whatever the declaration says, recovering from malformed markup), with the parser's
// complaints; owns the document. `text` is the part parsed and must outlive the object.
// A lone carriage return ends a line for XML and for every editor, but libxml2 counts only line
// feeds: such a text is parsed as a copy with each lone one a line feed (the same tree, the same
// offsets), and `text` is that copy.
struct ParsedCatalog {
  xmlDoc *doc = nullptr;
  ParseErrors errors;
  ComplaintTexts texts;
  std::string_view text;
  std::string lineFeeds;  // the copy, when the text has a lone carriage return
  size_t skipped = 0;     // bytes of the content before `text` (a byte-order mark)
  std::optional<ParseStop> stop;
  // The first of the library's shape limits the text passes: the library refuses such a text
  // before its parser reads it, and so does this reading (`doc` stays null, no complaint).
  schema::Limit refusedShape = schema::Limit::None;
  ParsedCatalog() = default;
  ParsedCatalog(const ParsedCatalog &) = delete;
  ParsedCatalog &operator=(const ParsedCatalog &) = delete;
  ~ParsedCatalog();
};
// Any size: the text reaches libxml2 in chunks, never as one int-sized buffer, and only when
// the library's own scan of it passes (refusedShape says which limit it does not). Without
// `complaints` the parser's complaints are not kept (a reader that needs only the tree).
void parseCatalog(std::string_view content, const std::string &file, ParsedCatalog &parsed,
                  bool complaints = true);

// The line where a node of a ParsedCatalog's tree ends its start tag (for an element) or where
// it ends (for other nodes), as libxml2 gives it below line 65535, and exact past it.
long elementLine(const xmlNode *node);

// The most of a complaint's str1 kept: for a double hyphen libxml2 passes the whole comment so
// far, and copying each whole is quadratic in the comment.
constexpr size_t kErrorNameKept = 256;

// Whether the complaint is of an element left open (a mismatched or missing end tag).
bool leftOpen(int code);

// The line of the first occurrence of `needle` in `content`, or 1.
long lineOf(std::string_view content, std::string_view needle);
// The line that holds byte `offset` of `text`.
long lineAt(std::string_view text, size_t offset);
// The line and column (in characters) of byte `offset` of `text`.
Place placeAt(std::string_view text, size_t offset);
// The place of byte `to` of `text`, counted on from byte `from`, whose place is `at` (`from` <=
// `to`): the cost is the bytes between.
Place placeAfter(std::string_view text, Place at, size_t from, size_t to);
// The offset of `place` in `text`: its line's start, then `column - 1` characters on.
size_t offsetAt(std::string_view text, Place place);

}  // namespace zangt::tool
