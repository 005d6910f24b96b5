// zan-gt check's own reading of a catalog: libxml2's complaints, and everything in an accepted
// document that the library will silently skip, ignore or never match. Pure functions of the
// text and the document; the library is not asked here.
#pragma once

#include <string>
#include <vector>

#include <libxml/tree.h>

#include "findings.h"

namespace zangt::tool {

struct ParseError {
  long line;
  int level;
  int code;
  std::string message;
};

// The text read as the library reads it (UTF-8, recovering from malformed markup), with the
// parser's complaints; owns the document.
struct ParsedCatalog {
  xmlDoc *doc = nullptr;
  std::vector<ParseError> errors;
  ParsedCatalog() = default;
  ParsedCatalog(const ParsedCatalog &) = delete;
  ParsedCatalog &operator=(const ParsedCatalog &) = delete;
  ~ParsedCatalog();
};
void parseCatalog(const std::string &content, const std::string &file, ParsedCatalog &parsed);

// The parser's complaints: errors when the library refused the file, otherwise warnings about
// markup the parser repaired.
void reportParseErrors(const std::vector<ParseError> &errors, bool accepted, Report &report);

// Findings on an accepted document with a root element.
void lintCatalog(xmlDoc *doc, const std::string &content, Report &report);

// The line numbers at which `needle` occurs in `content`.
std::vector<long> linesOf(const std::string &content, const std::string &needle);

}  // namespace zangt::tool
