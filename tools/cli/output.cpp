#include "cli/output.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace zangt::tool {
namespace {

bool gColour = false;

}  // namespace

void decideColour() {
  const char *noColour = getenv("NO_COLOR");
  gColour = isatty(STDOUT_FILENO) && !(noColour && *noColour);
}

std::string paint(Colour colour, const std::string &text) {
  if (!gColour || colour == Colour::None) return text;
  static const char *const kCodes[] = {"", "1", "2", "31", "33", "32", "36", "35"};
  return std::string("\033[") + kCodes[static_cast<int>(colour)] + "m" + text + "\033[0m";
}

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at `s`, or 0.
size_t utf8Length(std::string_view s) {
  auto c = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto tail = [&](size_t i) { return i < s.size() && (c(i) & 0xC0) == 0x80; };
  unsigned char lead = c(0);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!tail(i)) return 0;
  }
  // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
  if (lead == 0xE0 && c(1) < 0xA0) return 0;
  if (lead == 0xED && c(1) >= 0xA0) return 0;
  if (lead == 0xF0 && c(1) < 0x90) return 0;
  if (lead == 0xF4 && c(1) >= 0x90) return 0;
  return length;
}

// The code point of one well-formed sequence of two to four bytes.
unsigned codePoint(std::string_view sequence) {
  static const unsigned kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  unsigned point = static_cast<unsigned char>(sequence[0]) & kLeadMask[sequence.size()];
  for (size_t k = 1; k < sequence.size(); ++k) {
    point = point << 6 | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  }
  return point;
}

// Characters printed as \uXXXX: those that end a line for readers that split lines the
// Unicode way (NEL and the C1 controls, the line and paragraph separators), and those a reader
// cannot see: the space separators other than U+0020 (a no-break space reads as a blank, and a
// blank at a value's end not at all) and the format characters (zero-width spaces and joiners,
// the byte-order mark, soft hyphen, tags), the direction marks, embeddings, overrides and
// isolates among them, which also reorder what a terminal shows.
bool escapedPoint(unsigned point) {
  static const unsigned kRanges[][2] = {
      {0x80, 0xA0},       {0xAD, 0xAD},       {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
      {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}};
  for (const auto &range : kRanges) {
    if (point >= range[0] && point <= range[1]) return true;
  }
  return false;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      if (size_t length = utf8Length(text.substr(i))) {
        unsigned point = codePoint(text.substr(i, length));
        if (escapedPoint(point)) {
          char escape[12];
          snprintf(escape, sizeof escape, point > 0xFFFF ? "\\U%08X" : "\\u%04X", point);
          out += escape;
        } else {
          out.append(text.substr(i, length));
        }
        i += length;
        continue;
      }
    }
    ++i;
    switch (byte) {
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
    }
    if (byte < 0x20 || byte >= 0x7F) {
      char escape[5];
      snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string counted(size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string formatFloat(float value) {
  char text[64];
  snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace zangt::tool
