// Output helpers: colour only when stdout is a terminal (and NO_COLOR is unset), exit codes.
#pragma once

#include <stddef.h>

#include <string>

namespace zangt::tool {

enum class Colour { None, Bold, Dim, Red, Yellow, Green, Cyan, Magenta };

void decideColour();
// `text` wrapped in the colour's escape codes when colour is on.
std::string paint(Colour colour, const std::string &text);

// A scale as the tool prints it: the shortest form printf's %g gives.
std::string formatFloat(float value);
// "1 entry", "3 entries".
std::string counted(size_t count, const char *one, const char *many);

// Exit codes shared by the subcommands.
constexpr int kExitOk = 0;
constexpr int kExitWarnings = 1;
constexpr int kExitFailure = 2;

}  // namespace zangt::tool
