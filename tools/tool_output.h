// Output helpers: colour only when stdout is a terminal (and NO_COLOR is unset).
#pragma once

#include <string>

namespace zangt::tool {

enum class Colour { None, Bold, Dim, Red, Yellow, Green, Cyan, Magenta };

void decideColour();
// `text` wrapped in the colour's escape codes when colour is on.
std::string paint(Colour colour, const std::string &text);

// Exit codes shared by the subcommands.
constexpr int kExitOk = 0;
constexpr int kExitWarnings = 1;
constexpr int kExitFailure = 2;

int check(int argc, char **argv);
int query(int argc, char **argv);
int replay(int argc, char **argv);
int diff(int argc, char **argv);
// Set by the global --library option.
extern std::string gLibraryOverride;

}  // namespace zangt::tool
