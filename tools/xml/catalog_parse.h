// A catalog read as the library reads it, with libxml2's complaints in one line each.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

#include "xml/place.h"

namespace zangt::tool {

struct ParseError {
  Place place;
  int code;
  std::string message;  // one line
  // For an element left open: its name and the line where it opens (libxml2's str1, int1).
  std::string name;
  long openLine;
};

// The text read as the library reads it (one leading UTF-8 byte-order mark skipped, UTF-8
// whatever the declaration says, recovering from malformed markup), with the parser's
// complaints; owns the document. `text` is the part parsed and must outlive the object.
struct ParsedCatalog {
  xmlDoc *doc = nullptr;
  std::vector<ParseError> errors;
  std::string_view text;
  ParsedCatalog() = default;
  ParsedCatalog(const ParsedCatalog &) = delete;
  ParsedCatalog &operator=(const ParsedCatalog &) = delete;
  ~ParsedCatalog();
};
// Any size: the text reaches libxml2 in chunks, never as one int-sized buffer.
void parseCatalog(std::string_view content, const std::string &file, ParsedCatalog &parsed);

// Whether the complaint is of an element left open (a mismatched or missing end tag).
bool leftOpen(int code);

// The line of the first occurrence of `needle` in `content`, or 1.
long lineOf(std::string_view content, std::string_view needle);
// The line that holds byte `offset` of `text`.
long lineAt(std::string_view text, size_t offset);

}  // namespace zangt::tool
