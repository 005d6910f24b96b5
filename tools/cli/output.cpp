#include "cli/output.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <iterator>

#include "cli/unicode.h"

namespace zangt::tool {
namespace {

// Stays false until decideColour runs, so anything painted earlier comes out plain.
bool gColour = false;

}  // namespace

void decideColour() {
  const char *noColour = getenv("NO_COLOR");
  gColour = isatty(STDOUT_FILENO) && !(noColour && *noColour);
}

std::string paint(Colour colour, const std::string &text) {
  if (!gColour || colour == Colour::None) return text;
  static const char *const kCodes[] = {"", "1", "2", "31", "33", "32", "36", "35"};
  static_assert(std::size(kCodes) == static_cast<size_t>(Colour::Count), "a code per colour");
  return std::string("\033[") + kCodes[static_cast<int>(colour)] + "m" + text + "\033[0m";
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      if (size_t length = utf8Length(text.substr(i))) {
        unsigned point = codePoint(text.substr(i, length));
        if (breaksOrReorders(point) || invisible(point)) {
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
    // A high byte that starts no well-formed sequence also arrives here and is consumed alone, so
    // the scan resumes at the very next byte: 0xC3 followed by "(" becomes \xC3(.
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
