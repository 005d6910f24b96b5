// The places of start tags and their attributes in a catalog's text. libxml2 gives an element
// only the line where its start tag ends, and an attribute nothing; real catalogs spread a
// start tag over lines. Elements are asked for in document order, so one forward scan serves
// all.
#pragma once

#include <stddef.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "xml/place.h"

namespace zangt::tool {

class Source {
 public:
  // `text` must outlive the scanner.
  explicit Source(std::string_view text) : text_(text) {}

  // The places of the attributes of the start tag `name` (as written) that ends on `endLine`,
  // by name as written; nullopt when the text holds no such tag where the parser put it (it
  // made the element up in a repair).
  std::optional<std::map<std::string, Place>> attributesOf(const std::string &name, long endLine);

 private:
  struct Cursor {
    size_t pos = 0;
    long line = 1;
    long column = 1;  // in characters: a UTF-8 continuation byte adds none
  };

  // A start tag lexed but not yet handed out.
  struct Tag {
    std::string name;
    std::map<std::string, Place> attributes;
    Cursor after;
  };

  Place place() const;
  void advance(size_t to);
  bool skipOver(std::string_view rest, std::string_view begin, std::string_view end);
  std::string lexName(size_t from);
  void lexAttributes(std::map<std::string, Place> &attributes);

  std::string_view text_;
  Cursor at_;
  std::optional<Tag> pending_;
};

}  // namespace zangt::tool
