// The shapes on which libxml2's parse takes time quadratic in the file, and the limits past
// which a catalog holding one is refused before the parser sees it. Header-only, like the
// other schema headers, so that zan-gt names the same limit the loader applies.
//
// Each count is taken on the raw bytes, without telling comments, CDATA, attribute values or
// processing instructions apart: the parser's recovery ends those where a reader would not
// (an attribute value at '<', a comment at a control character), so a scan that followed them
// could be led to skip what the parser reads. Counting regardless only ever counts more than
// the parser meets. Why each shape costs what it does, and the figures behind each limit, are
// in docs/catalog.md ("Limits").
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zangt::schema {

// Every "--" inside a comment makes the parser copy the comment up to that point. The sum of
// those lengths, in bytes, may be at most this (about 35 ms of copying).
constexpr uint64_t kMaxCommentHyphenBytes = uint64_t{64} << 20;
// The parser compares each attribute of a start tag with every one before it.
constexpr uint64_t kMaxAttributesPerElement = 256;
// Each element whose name has declared defaults compares every default with every attribute
// already gathered, defaults included.
constexpr uint64_t kMaxAttributeDefaults = 32;
// Every name lookup walks the namespaces in scope.
constexpr uint64_t kMaxNamespaceDeclarations = 64;
// A declared entity can hold, through character references, any of the shapes above without
// their bytes being in the file; such a catalog is refused whole anyway.
constexpr uint64_t kMaxEntityDeclarations = 0;

enum class Limit {
  None,
  CommentHyphens,
  AttributesPerElement,
  AttributeDefaults,
  NamespaceDeclarations,
  EntityDeclarations,
};

struct LimitSpec {
  Limit limit;
  const char *what;  // what is counted, for a message: "<what>: more than <max>"
  uint64_t max;
};

constexpr LimitSpec kLimits[] = {
    {Limit::CommentHyphens, "bytes of comment copied for each \"--\" inside it",
     kMaxCommentHyphenBytes},
    {Limit::AttributesPerElement, "attributes on one element", kMaxAttributesPerElement},
    {Limit::AttributeDefaults, "attribute defaults declared in <!ATTLIST>", kMaxAttributeDefaults},
    {Limit::NamespaceDeclarations, "namespace declarations (xmlns)", kMaxNamespaceDeclarations},
    {Limit::EntityDeclarations, "entity declarations (<!ENTITY)", kMaxEntityDeclarations},
};

// The limit's row; `limit` must not be Limit::None.
constexpr const LimitSpec &limitSpec(Limit limit) {
  return kLimits[static_cast<int>(limit) - static_cast<int>(Limit::CommentHyphens)];
}

// The counts so far of a scan fed in pieces. Zero-initialised: ShapeScan scan{};
struct ShapeScan {
  uint64_t offset;      // bytes seen
  uint64_t recent;      // the last eight bytes, the latest lowest
  uint64_t counts[5];   // by Limit, less one
  bool inComment;       // after a "<!--" and before the "-->" that can close it
  uint64_t commentAt;   // offset of the '<' of the "<!--" that began it
  uint64_t closableAt;  // a "-->" closes only if it starts here or later
  bool afterEquals;     // an '=' and blanks since: a quote now opens an attribute value
  bool inAttlist;       // after "<!ATTLIST", before the next '<'
  uint64_t attlistQuotes;
  Limit passed;
};

namespace shape_detail {

constexpr uint64_t packed(const char *text, int length) {
  uint64_t value = 0;
  for (int i = 0; i < length; ++i) value = value << 8 | static_cast<unsigned char>(text[i]);
  return value;
}

template <int N>
constexpr bool endsWith(uint64_t recent, const char (&text)[N]) {
  constexpr int length = N - 1;
  static_assert(length <= 8, "the scan keeps the last eight bytes");
  constexpr uint64_t mask = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
  return (recent & mask) == packed(text, length);
}

inline bool count(ShapeScan &scan, Limit limit, uint64_t amount) {
  uint64_t &counted = scan.counts[static_cast<int>(limit) - 1];
  counted += amount;
  if (counted <= limitSpec(limit).max) return true;
  scan.passed = limit;
  return false;
}

}  // namespace shape_detail

// Feeds the next `size` bytes. Returns the first limit the bytes so far pass, or Limit::None;
// once a limit is passed, every later call returns it.
inline Limit scanShape(ShapeScan &scan, const void *bytes, size_t size) {
  using shape_detail::count;
  using shape_detail::endsWith;
  const unsigned char *data = static_cast<const unsigned char *>(bytes);
  for (size_t i = 0; i < size && scan.passed == Limit::None; ++i) {
    const unsigned char c = data[i];
    // "<!ATTLIST" is nine bytes: its '<' is the byte about to leave the window.
    const bool attlistOpens = c == 'T' && (scan.recent >> 56) == '<';
    scan.recent = scan.recent << 8 | c;
    const uint64_t at = scan.offset++;
    switch (c) {
      case '<':
        scan.inAttlist = false;
        scan.counts[static_cast<int>(Limit::AttributesPerElement) - 1] = 0;
        scan.afterEquals = false;
        break;
      case '-':
        // The comment's own "--" after "<!" is counted too; it costs three bytes.
        if (endsWith(scan.recent, "<!--")) {
          if (!scan.inComment) scan.commentAt = at - 3;
          scan.inComment = true;
          scan.closableAt = at + 1;
        }
        if (scan.inComment && endsWith(scan.recent, "--")) {
          count(scan, Limit::CommentHyphens, at - scan.commentAt);
        }
        scan.afterEquals = false;
        break;
      case '>':
        // The parser closes a comment at the first "-->" after its "<!--", not overlapping it;
        // waiting for one after the latest "<!--" seen keeps this comment at least as long.
        if (scan.inComment && endsWith(scan.recent, "-->") && at - 2 >= scan.closableAt) {
          scan.inComment = false;
        }
        scan.afterEquals = false;
        break;
      case '=':
        scan.afterEquals = true;
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      case '"':
      case '\'':
        // An attribute value's quote follows its '=' and blanks; none holds a '<', so every
        // attribute of a start tag is counted before the next '<'.
        if (scan.afterEquals) count(scan, Limit::AttributesPerElement, 1);
        scan.afterEquals = false;
        // Only a default value is quoted in a declaration, and every default but the last
        // before a '<' has both its quotes.
        if (scan.inAttlist && scan.attlistQuotes++ % 2 == 0) {
          count(scan, Limit::AttributeDefaults, 1);
        }
        break;
      case 'T':
        if (attlistOpens && endsWith(scan.recent, "!ATTLIST")) {
          scan.inAttlist = true;
          scan.attlistQuotes = 0;
        }
        scan.afterEquals = false;
        break;
      case 's':
        if (endsWith(scan.recent, "xmlns")) count(scan, Limit::NamespaceDeclarations, 1);
        scan.afterEquals = false;
        break;
      case 'Y':
        if (endsWith(scan.recent, "<!ENTITY")) count(scan, Limit::EntityDeclarations, 1);
        scan.afterEquals = false;
        break;
      default:
        scan.afterEquals = false;
        break;
    }
  }
  return scan.passed;
}

// The first limit a whole catalog's bytes pass, or Limit::None: what the loader refuses.
inline Limit limitPassed(const void *bytes, size_t size) {
  ShapeScan scan{};
  return scanShape(scan, bytes, size);
}

}  // namespace zangt::schema
