// The places of start tags and their attributes in a catalog's text. libxml2 gives an element
// only the line where its start tag ends, and an attribute nothing; real catalogs spread a
// start tag over lines. Elements are asked for in document order, so one forward scan serves
// all.
#pragma once

#include <stddef.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "xml/place.h"

namespace zangt::tool {

// An attribute as written: where its name stands, and the byte spans of its name and of its
// value's text between the quotes (offsets into the text scanned).
struct AttributeText {
  Place place;
  size_t nameOffset = 0, nameLength = 0;
  size_t valueOffset = 0, valueLength = 0;
  bool hasValue = false;  // a quoted value closed by its quote
  bool cutByTag = false;  // a '<' ends it (at valueOffset + valueLength): none is allowed in one
};

// A start tag as written: its name, attributes by name as written, the span from '<' to just
// past '>' (or to where a broken tag ends), and whether it closes itself ("/>").
struct StartTag {
  std::string name;
  std::map<std::string, AttributeText> attributes;
  Place place;  // of the '<'
  size_t begin = 0, end = 0;
  long endLine = 1;
  bool selfClosing = false;
};

class Source {
 public:
  // `text` must outlive the scanner.
  explicit Source(std::string_view text) : text_(text) {}

  // The start tag `name` (as written) that ends on `endLine`; nullopt when the text holds no
  // such tag where the parser put it (it made the element up in a repair).
  std::optional<StartTag> tagOf(const std::string &name, long endLine);
  // The next start tag in the text, comments, CDATA, declarations and end tags skipped.
  std::optional<StartTag> next();

  // Called with the span of each comment the scan passes over, from its "<!--" to just past
  // its "-->" (or past the character that ends it early, or to the text's end), and the places
  // of both ends.
  std::function<void(size_t begin, size_t end, Place from, Place to)> onComment;

 private:
  struct Cursor {
    size_t pos = 0;
    long line = 1;
    long column = 1;  // in characters: a UTF-8 continuation byte adds none
  };

  Place place() const;
  void advance(size_t to);
  void skipComment();
  bool skipOver(std::string_view rest, std::string_view begin, std::string_view end);
  std::string lexName(size_t from);
  void lexAttributes(StartTag &tag);

  std::string_view text_;
  Cursor at_;
  // A start tag lexed but not yet handed out.
  std::optional<StartTag> pending_;
};

}  // namespace zangt::tool
