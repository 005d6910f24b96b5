/*
 * Checks, decodes and classifies UTF-8 by byte arithmetic and small range tables. utf8Length
 * judges one multi-byte sequence at the front of a view; wellFormedUtf8 and visibleForm walk a
 * whole string with it and handle ASCII bytes themselves, because it answers 0 for those.
 * codePoint does no checks of its own, so it relies on a sequence that utf8Length has accepted.
 */
#include "cli/unicode.h"

namespace zangt::tool {
namespace {

using Range = unsigned[2];

bool within(const Range *ranges, size_t count, unsigned point) {
  for (size_t i = 0; i < count; ++i) {
    if (point >= ranges[i][0] && point <= ranges[i][1]) return true;
  }
  return false;
}

}  // namespace

size_t utf8Length(std::string_view s) {
  if (s.empty()) return 0;
  auto c = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto tail = [&](size_t i) { return i < s.size() && (c(i) & 0xC0) == 0x80; };
  unsigned char lead = c(0);
  // Bytes 0x80 to 0xBF are tails and 0xC0 and 0xC1 could start nothing but overlong forms, so they
  // get 0, as ASCII does.
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return 0;
  for (size_t i = 1; i < length; ++i) {
    // tail tests the size first, so a sequence cut short by the end of s gives 0 instead of a read
    // past it.
    if (!tail(i)) return 0;
  }
  // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
  if (lead == 0xE0 && c(1) < 0xA0) return 0;
  // U+D800 would be ED A0 80, so 0xA0 is where the surrogates begin.
  if (lead == 0xED && c(1) >= 0xA0) return 0;
  if (lead == 0xF0 && c(1) < 0x90) return 0;
  if (lead == 0xF4 && c(1) >= 0x90) return 0;
  return length;
}

unsigned codePoint(std::string_view sequence) {
  // Indexed by the sequence's length, which must be 2 to 4. E2 80 8B gives 0xE2 & 0x0F = 2, then
  // 0x80, then 0x200B.
  static const unsigned kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  unsigned point = static_cast<unsigned char>(sequence[0]) & kLeadMask[sequence.size()];
  for (size_t k = 1; k < sequence.size(); ++k) {
    point = point << 6 | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  }
  return point;
}

bool wellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else if (size_t length = utf8Length(s.substr(i))) {
      i += length;
    } else {
      return false;
    }
  }
  return true;
}

bool breaksOrReorders(unsigned point) {
  static const Range kRanges[] = {
      {0x80, 0x9F}, {0x061C, 0x061C}, {0x200E, 0x200F}, {0x2028, 0x202E}, {0x2066, 0x2069}};
  return within(kRanges, sizeof kRanges / sizeof kRanges[0], point);
}

bool invisible(unsigned point) {
  // Unicode's Zs (but U+0020), Zl, Zp and Cf.
  static const Range kRanges[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
      {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}};
  return within(kRanges, sizeof kRanges / sizeof kRanges[0], point);
}

std::string visibleForm(std::string_view s) {
  std::string seen;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c > 0x20 && c != 0x7F) seen += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t length = utf8Length(s.substr(i));
    if (!length) {
      // Skipping just this byte lets the walk pick up a good sequence that starts right after it.
      seen += static_cast<char>(c);
      ++i;
      continue;
    }
    const unsigned point = codePoint(s.substr(i, length));
    // The C1 controls are not in invisible's table, so the bound at 0x9F drops them.
    if (point > 0x9F && !invisible(point)) seen.append(s.substr(i, length));
    i += length;
  }
  return seen;
}

}  // namespace zangt::tool
