// What the loader refuses before the parser sees it: a document type declaration that opens an
// internal subset, and the shapes on which the parser's time grows with the square of the file,
// past a limit. Header-only, like the other schema headers, so that zan-gt names the same
// refusal the loader applies.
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
// Every name lookup walks the namespaces in scope.
constexpr uint64_t kMaxNamespaceDeclarations = 64;
// Declarations (entities, attribute defaults and enumerations, IDs, notations) live only in the
// internal subset, and each kind reaches parser paths no count bounds: none is read at all.
constexpr uint64_t kMaxInternalSubsets = 0;

enum class Limit {
  None,
  CommentHyphens,
  AttributesPerElement,
  NamespaceDeclarations,
  InternalSubset,
  Count,  // not a limit: how many enumerators come before it
};
// The limits proper, Limit::None left out.
constexpr size_t kLimitCount = static_cast<size_t>(Limit::Count) - 1;

struct LimitSpec {
  Limit limit;
  const char *what;  // what is counted, for a message: "<what>: more than <max>"
  uint64_t max;
};

constexpr LimitSpec kLimits[] = {
    {Limit::CommentHyphens, "bytes of comment copied for each \"--\" inside it",
     kMaxCommentHyphenBytes},
    {Limit::AttributesPerElement, "attributes on one element", kMaxAttributesPerElement},
    {Limit::NamespaceDeclarations, "namespace declarations (xmlns)", kMaxNamespaceDeclarations},
    {Limit::InternalSubset, "internal subsets (<!DOCTYPE ... [)", kMaxInternalSubsets},
};
static_assert(sizeof kLimits / sizeof kLimits[0] == kLimitCount, "a row for every limit");

constexpr size_t limitIndex(Limit limit) { return static_cast<size_t>(limit) - 1; }

constexpr bool limitsInOrder() {
  for (size_t i = 0; i < kLimitCount; ++i) {
    if (limitIndex(kLimits[i].limit) != i) return false;
  }
  return true;
}
static_assert(limitsInOrder(), "kLimits is indexed by Limit");

// The limit's row; `limit` must not be Limit::None.
constexpr const LimitSpec &limitSpec(Limit limit) { return kLimits[limitIndex(limit)]; }

// Where the scan stands in a document type declaration. The parser opens an internal subset
// only at one place: after the name and the external identifier, each followed by blanks. The
// scan follows that grammar and refuses a '[' wherever the parser could take it for that
// place; an error in the declaration ends the parser's reading of it, so after one the scan
// refuses every '[' until a '>'.
enum class Doctype : uint8_t {
  Outside,
  BeforeName,       // after "<!DOCTYPE"
  Name,             //
  AfterName,        // blanks after the name
  Keyword,          // "SYSTEM" or "PUBLIC", `keywordLength` bytes of it so far
  AfterSystem,      // blanks after "SYSTEM": its literal may open
  AfterPublic,      // blanks after "PUBLIC": the public literal may open
  PublicLiteral,    // a public identifier: ends at its quote or at the first byte it may not hold
  AfterPublicId,    // the system literal may open
  SystemLiteral,    // ends at its quote, or at a control byte
  AfterExternalId,  // blanks after the external identifier: '[' opens the subset, '>' ends
  Other,            // the parser has met an error in the declaration
  Unsure,           // the parser's literal may end where the scan cannot tell: every '[' refused
};

// The counts so far of a scan fed in pieces. Zero-initialised: ShapeScan scan{};
struct ShapeScan {
  uint64_t offset;               // bytes seen
  uint64_t recent;               // the last eight bytes, the latest lowest
  uint64_t counts[kLimitCount];  // by limitIndex
  bool inComment;                // after a "<!--" and before the "-->" that can close it
  uint64_t commentAt;            // offset of the '<' of the "<!--" that began it
  uint64_t closableAt;           // a "-->" closes only if it starts here or later
  bool afterEquals;              // an '=' and blanks since: a quote now opens an attribute value
  Doctype doctype;
  uint8_t keyword;        // the first byte of the keyword being read: 'S' or 'P'
  uint8_t keywordLength;  // its bytes read so far
  uint8_t quote;          // the quote that ends the literal being read
  uint32_t runLength;     // bytes of the name or literal being read
  Limit passed;           // the first limit passed, or Limit::None
  uint64_t passedAt;      // the offset of the byte that passed it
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

inline bool count(ShapeScan &scan, Limit limit, uint64_t amount, uint64_t at) {
  uint64_t &counted = scan.counts[limitIndex(limit)];
  counted += amount;
  if (counted <= limitSpec(limit).max) return true;
  scan.passed = limit;
  scan.passedAt = at;
  return false;
}

constexpr bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What the parser takes into a name: the ASCII name characters, and any byte of a multi-byte
// character (a name it ends sooner is an error, after which every '[' counts anyway).
constexpr bool isNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_' || c == ':' || c >= 0x80;
}

// What a public identifier may hold.
constexpr bool isPublicIdByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char *p = " \r\n-'()+,./:=?;!*#@$_%"; *p; ++p) {
    if (c == static_cast<unsigned char>(*p)) return true;
  }
  return false;
}

// The parser's names and literals are cut well past this; a longer one may end where the scan
// cannot tell.
constexpr uint32_t kMaxSureRun = 32 * 1024;

// One byte of a document type declaration, at offset `at`. Returns false once it refuses.
inline bool doctypeByte(ShapeScan &scan, unsigned char c, uint64_t at) {
  const auto refuse = [&] { return count(scan, Limit::InternalSubset, 1, at); };
  for (;;) {
    switch (scan.doctype) {
      case Doctype::Outside:
        return true;
      case Doctype::BeforeName:
      case Doctype::AfterName:
      case Doctype::AfterSystem:
      case Doctype::AfterPublic:
      case Doctype::AfterPublicId:
      case Doctype::AfterExternalId:
        if (isBlank(c)) return true;
        if (scan.doctype == Doctype::BeforeName && isNameByte(c)) {
          scan.doctype = Doctype::Name;
          scan.runLength = 0;
          continue;
        }
        if (scan.doctype == Doctype::AfterName && (c == 'S' || c == 'P')) {
          scan.doctype = Doctype::Keyword;
          scan.keyword = c;
          scan.keywordLength = 0;
          continue;
        }
        if ((c == '"' || c == '\'') &&
            (scan.doctype == Doctype::AfterSystem || scan.doctype == Doctype::AfterPublic ||
             scan.doctype == Doctype::AfterPublicId)) {
          scan.doctype = scan.doctype == Doctype::AfterPublic ? Doctype::PublicLiteral
                                                              : Doctype::SystemLiteral;
          scan.quote = c;
          scan.runLength = 0;
          return true;
        }
        // Where a name, keyword or literal could stand, anything else is an error.
        if (c != '[' && c != '>') scan.doctype = Doctype::Other;
        if (c == '[') return refuse();
        if (c == '>') scan.doctype = Doctype::Outside;
        return true;
      case Doctype::Name:
        if (isNameByte(c)) {
          if (++scan.runLength > kMaxSureRun) scan.doctype = Doctype::Unsure;
          return true;
        }
        scan.doctype = Doctype::AfterName;
        if (isBlank(c)) return true;
        continue;
      case Doctype::Keyword: {
        const char *keyword = scan.keyword == 'S' ? "SYSTEM" : "PUBLIC";
        if (c != static_cast<unsigned char>(keyword[scan.keywordLength])) {
          scan.doctype = Doctype::Other;
          continue;
        }
        if (++scan.keywordLength == 6) {
          scan.doctype = scan.keyword == 'S' ? Doctype::AfterSystem : Doctype::AfterPublic;
        }
        return true;
      }
      case Doctype::PublicLiteral:
        if (c == scan.quote) {
          scan.doctype = Doctype::AfterPublicId;
          return true;
        }
        if (!isPublicIdByte(c)) {
          // The parser ends the identifier here, unfinished, and reads on from this byte.
          scan.doctype = Doctype::AfterPublicId;
          continue;
        }
        if (++scan.runLength > kMaxSureRun) scan.doctype = Doctype::Unsure;
        return true;
      case Doctype::SystemLiteral:
        if (c == scan.quote) {
          scan.doctype = Doctype::AfterExternalId;
          return true;
        }
        if (c < 0x20 && !isBlank(c)) {
          // Not a character: the literal ends here, unfinished.
          scan.doctype = Doctype::Other;
          continue;
        }
        // A '<' means the literal runs into markup, and a multi-byte character may not decode:
        // the parser may end the literal there, or not.
        if (c == '<' || c >= 0x80 || ++scan.runLength > kMaxSureRun) {
          scan.doctype = Doctype::Unsure;
        }
        return true;
      case Doctype::Other:
        if (c == '[') return refuse();
        if (c == '>') scan.doctype = Doctype::Outside;
        return true;
      case Doctype::Unsure:
        return c == '[' ? refuse() : true;
    }
    return true;
  }
}

constexpr bool inLiteral(Doctype doctype) {
  return doctype == Doctype::PublicLiteral || doctype == Doctype::SystemLiteral ||
         doctype == Doctype::Unsure;
}

}  // namespace shape_detail

// Feeds the next `size` bytes. Returns the first limit the bytes so far pass, or Limit::None;
// once a limit is passed, every later call returns it, and `passedAt` is where it was passed.
inline Limit scanShape(ShapeScan &scan, const void *bytes, size_t size) {
  using shape_detail::count;
  using shape_detail::endsWith;
  const unsigned char *data = static_cast<const unsigned char *>(bytes);
  for (size_t i = 0; i < size && scan.passed == Limit::None; ++i) {
    const unsigned char c = data[i];
    // "<!DOCTYPE" is nine bytes: its '<' is the byte about to leave the window.
    const bool nineBack = (scan.recent >> 56) == '<';
    scan.recent = scan.recent << 8 | c;
    const uint64_t at = scan.offset++;
    if (scan.doctype != Doctype::Outside && !shape_detail::doctypeByte(scan, c, at)) break;
    switch (c) {
      case '<':
        scan.counts[limitIndex(Limit::AttributesPerElement)] = 0;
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
          count(scan, Limit::CommentHyphens, at - scan.commentAt, at);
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
        if (scan.afterEquals) count(scan, Limit::AttributesPerElement, 1, at);
        scan.afterEquals = false;
        break;
      case 'E':
        // A declaration inside a literal of one is no declaration.
        if (nineBack && endsWith(scan.recent, "!DOCTYPE") &&
            !shape_detail::inLiteral(scan.doctype)) {
          scan.doctype = Doctype::BeforeName;
        }
        scan.afterEquals = false;
        break;
      case 's':
        if (endsWith(scan.recent, "xmlns")) count(scan, Limit::NamespaceDeclarations, 1, at);
        scan.afterEquals = false;
        break;
      default:
        scan.afterEquals = false;
        break;
    }
  }
  return scan.passed;
}

}  // namespace zangt::schema
