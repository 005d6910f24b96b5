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
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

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
  Name,             // the declaration's name
  AfterName,        // blanks after the name
  Keyword,          // "SYSTEM" or "PUBLIC", `keywordLength` bytes of it so far
  AfterSystem,      // blanks after "SYSTEM": its literal may open
  AfterPublic,      // blanks after "PUBLIC": the public literal may open
  PublicLiteral,    // a public identifier: ends at its quote or at the first byte it may not hold
  AfterPublicId,    // the system literal may open
  SystemLiteral,    // ends at its quote, or at a control byte
  AfterExternalId,  // blanks after the external identifier: '[' opens the subset, '>' ends
  Other,            // the parser has met an error in the declaration
  Unsure,           // the parser's literal may end where the scan cannot tell: every later '['
                    // in the file is refused
};

// The state so far of a scan fed in pieces; `passed` and `passedAt` say what it refuses and at
// which byte. Zero-initialised: ShapeScan scan{};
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

// One byte of the scan, at the offset the scan has reached.
inline void scanByte(ShapeScan &scan, unsigned char c) {
  // "<!DOCTYPE" is nine bytes: its '<' is the byte about to leave the window.
  const bool nineBack = (scan.recent >> 56) == '<';
  scan.recent = scan.recent << 8 | c;
  const uint64_t at = scan.offset++;
  if (scan.doctype != Doctype::Outside && !doctypeByte(scan, c, at)) return;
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
      if (nineBack && endsWith(scan.recent, "!DOCTYPE") && !inLiteral(scan.doctype)) {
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

// The bytes on which scanByte may do more than note the byte, while no '=' waits for its value
// and no declaration is open; every other byte only moves the window on. A '>' matters only
// inside a comment. An "xmlns" is counted at its 's', which is common: the scan stops at the
// rarer 'x' instead and takes the four bytes after it one by one.
constexpr bool isStop(unsigned char c, bool inComment) {
  return c == '<' || c == '-' || c == '=' || c == 'E' || c == 'x' || (inComment && c == '>');
}

#if defined(__SSE2__) || defined(__aarch64__)
#define ZAN_GT_SCAN_BLOCKS 1
// The stops among the sixteen bytes at `block`, kStopBits bits a byte, the first byte lowest.
inline uint64_t stopMask(const unsigned char *block, bool inComment) {
  // Outside a comment, the lane that looks for '>' looks for '<' again.
  const char close = inComment ? '>' : '<';
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block));
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))),
                                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(close)),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('=')))),
                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('E')),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('x'))));
  return static_cast<uint32_t>(_mm_movemask_epi8(hit));
#else
  const uint8x16_t bytes = vld1q_u8(block);
  const uint8x16_t hit = vorrq_u8(
      vorrq_u8(vorrq_u8(vceqq_u8(bytes, vdupq_n_u8('<')), vceqq_u8(bytes, vdupq_n_u8('-'))),
               vorrq_u8(vceqq_u8(bytes, vdupq_n_u8(static_cast<uint8_t>(close))),
                        vceqq_u8(bytes, vdupq_n_u8('=')))),
      vorrq_u8(vceqq_u8(bytes, vdupq_n_u8('E')), vceqq_u8(bytes, vdupq_n_u8('x'))));
  // Narrowing each 16-bit lane by four keeps one nibble of each byte.
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hit), 4)), 0);
#endif
}
#if defined(__SSE2__)
constexpr int kStopBits = 1;
#else
constexpr int kStopBits = 4;
#endif
#endif

// Finds the stops of one piece: sixteen bytes at a time where the CPU compares them at once,
// keeping the last block's stops for the calls that land inside it.
class StopFinder {
 public:
  StopFinder(const unsigned char *data, size_t size) : data_(data), size_(size) {}

  // The offset of the first stop in data[from, size), or size.
  size_t next(size_t from, bool inComment) {
#ifdef ZAN_GT_SCAN_BLOCKS
    if (inComment == comment_ && from >= base_ && from < base_ + 16) {
      const uint64_t left = mask_ >> ((from - base_) * kStopBits);
      if (left) return from + static_cast<size_t>(__builtin_ctzll(left)) / kStopBits;
      from = base_ + 16;
    }
    for (; from + 16 <= size_; from += 16) {
      const uint64_t mask = stopMask(data_ + from, inComment);
      if (mask) {
        base_ = from;
        mask_ = mask;
        comment_ = inComment;
        return from + static_cast<size_t>(__builtin_ctzll(mask)) / kStopBits;
      }
    }
#endif
    for (; from < size_; ++from) {
      if (isStop(data_[from], inComment)) return from;
    }
    return size_;
  }

 private:
  const unsigned char *data_;
  size_t size_;
#ifdef ZAN_GT_SCAN_BLOCKS
  size_t base_ = SIZE_MAX - 16;  // the block whose stops `mask_` holds; none yet
  uint64_t mask_ = 0;
  bool comment_ = false;
#endif
};

// Moves the scan past data[from, to), bytes that are no stop: the offset and the window.
inline void skipTo(ShapeScan &scan, const unsigned char *data, size_t from, size_t to) {
  scan.offset += to - from;
  if (to >= 8) {
    uint64_t window;
    memcpy(&window, data + to - 8, sizeof window);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    window = __builtin_bswap64(window);
#endif
    scan.recent = window;
    return;
  }
  for (size_t i = from; i < to; ++i) scan.recent = scan.recent << 8 | data[i];
}

// Whether one of the window's last four bytes is an 'x', so that the next may end an "xmlns".
constexpr bool xWithinFour(uint64_t recent) {
  const uint32_t xored = static_cast<uint32_t>(recent) ^ 0x78787878u;
  return ((xored - 0x01010101u) & ~xored & 0x80808080u) != 0;
}

}  // namespace shape_detail

// Feeds the next `size` bytes, one at a time: what scanShape does, in its plainest form.
inline Limit scanShapeByteByByte(ShapeScan &scan, const void *bytes, size_t size) {
  const unsigned char *data = static_cast<const unsigned char *>(bytes);
  for (size_t i = 0; i < size && scan.passed == Limit::None; ++i) {
    shape_detail::scanByte(scan, data[i]);
  }
  return scan.passed;
}

// Feeds the next `size` bytes. Returns the first limit the bytes so far pass, or Limit::None;
// once a limit is passed, every later call returns it, and `passedAt` is where it was passed.
// The state afterwards is exactly scanShapeByteByByte's; only the bytes that can change a count
// are looked at one by one.
inline Limit scanShape(ShapeScan &scan, const void *bytes, size_t size) {
  const unsigned char *data = static_cast<const unsigned char *>(bytes);
  shape_detail::StopFinder stops(data, size);
  size_t i = 0;
  while (i < size && scan.passed == Limit::None) {
    if (!scan.afterEquals && scan.doctype == Doctype::Outside &&
        !shape_detail::xWithinFour(scan.recent)) {
      const size_t stop = stops.next(i, scan.inComment);
      if (stop > i) shape_detail::skipTo(scan, data, i, stop);
      i = stop;
      if (i == size) break;
      // The commonest stop: an attribute's '=' and the quote of its value, taken together.
      if (data[i] == '=' && i + 1 < size && (data[i + 1] == '"' || data[i + 1] == '\'')) {
        scan.recent = scan.recent << 16 | uint64_t{data[i]} << 8 | data[i + 1];
        scan.offset += 2;
        shape_detail::count(scan, Limit::AttributesPerElement, 1, scan.offset - 1);
        i += 2;
        continue;
      }
    }
    shape_detail::scanByte(scan, data[i++]);
  }
  return scan.passed;
}

}  // namespace zangt::schema

#undef ZAN_GT_SCAN_BLOCKS
