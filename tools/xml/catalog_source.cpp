#include "xml/catalog_source.h"

#include <ctype.h>

namespace zangt::tool {
namespace {

bool nameChar(char c) {
  return !isspace(static_cast<unsigned char>(c)) && c != '=' && c != '/' && c != '>' && c != '<' &&
         c != '"' && c != '\'';
}

}  // namespace

std::optional<StartTag> Source::next() {
  if (pending_) {
    std::optional<StartTag> tag = std::move(pending_);
    pending_.reset();
    return tag;
  }
  while (true) {
    size_t open = text_.find('<', at_.pos);
    if (open == std::string_view::npos) return std::nullopt;
    advance(open);
    std::string_view rest = text_.substr(open);
    if (rest.substr(0, 4) == "<!--") {
      const Place from = place();
      skipComment();
      if (onComment) onComment(open, at_.pos, from, place());
      continue;
    }
    if (!skipOver(rest, "<![CDATA[", "]]>") && !skipOver(rest, "<?", "?>") &&
        !skipOver(rest, "<!", ">") && !skipOver(rest, "</", ">"))
      break;
  }
  StartTag tag;
  tag.place = place();
  tag.begin = at_.pos;
  tag.name = lexName(at_.pos + 1);
  lexAttributes(tag);
  tag.end = at_.pos;
  tag.endLine = at_.line;
  return tag;
}

std::optional<StartTag> Source::tagOf(const std::string &name, long endLine) {
  while (true) {
    // Each tag is lexed once: one that ends past the line asked for is held for a later
    // element (the parser made the one asked for up in a repair).
    if (!pending_) pending_ = next();
    if (!pending_ || pending_->endLine > endLine) return std::nullopt;
    std::optional<StartTag> tag = next();
    if (tag->name == name && tag->endLine == endLine) return tag;
  }
}

Place Source::place() const { return {at_.line, at_.column}; }

// Counts lines and columns on the way: one pass over the bytes, so that no place costs a rescan
// of its line or a search past `to`.
void Source::advance(size_t to) {
  for (; at_.pos < to; ++at_.pos) {
    unsigned char c = static_cast<unsigned char>(text_[at_.pos]);
    if (c == '\n') {
      ++at_.line;
      at_.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++at_.column;
    }
  }
}

// The parser ends a comment at its "-->", or drops it at the first character XML allows nowhere
// (a control character other than tab, line feed and carriage return, U+FFFE, U+FFFF) and reads
// on after that character as markup.
void Source::skipComment() {
  for (size_t i = at_.pos + 4; i < text_.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text_[i]);
    if (c == '-' && text_.substr(i, 3) == "-->") {
      advance(i + 3);
      return;
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      advance(i + 1);
      return;
    }
    if (c == 0xEF && i + 2 < text_.size() && static_cast<unsigned char>(text_[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text_[i + 2]) & 0xFE) == 0xBE) {
      advance(i + 3);
      return;
    }
  }
  advance(text_.size());
}

// Moves past a construct that holds no start tag.
bool Source::skipOver(std::string_view rest, std::string_view begin, std::string_view end) {
  if (rest.substr(0, begin.size()) != begin) return false;
  size_t close = text_.find(end, at_.pos + begin.size());
  advance(close == std::string_view::npos ? text_.size() : close + end.size());
  return true;
}

std::string Source::lexName(size_t from) {
  size_t end = from;
  while (end < text_.size() && nameChar(text_[end])) ++end;
  advance(end);
  return std::string(text_.substr(from, end - from));
}

void Source::lexAttributes(StartTag &tag) {
  AttributeText *last = nullptr;
  while (at_.pos < text_.size()) {
    char c = text_[at_.pos];
    if (c == '>') {
      tag.selfClosing = at_.pos > tag.begin && text_[at_.pos - 1] == '/';
      advance(at_.pos + 1);
      return;
    }
    if (c == '<') return;  // a broken tag: the next one starts here
    if (c == '"' || c == '\'') {
      // The parser ends a value at a '<' (not allowed in one) as well as at its quote, so an
      // unbalanced quote takes no more than the rest of its tag.
      const char ends[] = {c, '<', '\0'};
      size_t close = text_.find_first_of(ends, at_.pos + 1);
      if (last && !last->hasValue && last->valueLength == 0) {
        last->valueOffset = at_.pos + 1;
        last->valueLength = (close == std::string_view::npos ? text_.size() : close) - at_.pos - 1;
        last->hasValue = close != std::string_view::npos && text_[close] == c;
        last->cutByTag = close != std::string_view::npos && text_[close] == '<';
      }
      last = nullptr;
      if (close != std::string_view::npos && text_[close] == '<') {
        advance(close);
        return;
      }
      advance(close == std::string_view::npos ? text_.size() : close + 1);
    } else if (nameChar(c)) {
      AttributeText attribute;
      attribute.place = place();
      attribute.nameOffset = at_.pos;
      std::string name = lexName(at_.pos);
      attribute.nameLength = name.size();
      auto [it, fresh] = tag.attributes.emplace(std::move(name), attribute);
      last = fresh ? &it->second : nullptr;
    } else {
      advance(at_.pos + 1);
    }
  }
}

}  // namespace zangt::tool
