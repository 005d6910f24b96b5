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

std::string counted(size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string formatFloat(float value) {
  char text[64];
  snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace zangt::tool
