// zan-gt check's own reading of a catalog: libxml2's complaints, and everything in the document
// that the library will silently skip, ignore or never match. Pure functions of the text; the
// library is not asked here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

#include "findings.h"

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

// The findings on the tool's reading. When the library refused the file, only the parser's
// complaints, as errors; otherwise everything the library will not do as written, with the
// parser's repairs as warnings unless a finding already names their cause.
void lintCatalog(const ParsedCatalog &parsed, bool accepted, Report &report);

// The line of the first occurrence of `needle` in `content`, or 1.
long lineOf(std::string_view content, std::string_view needle);

}  // namespace zangt::tool
