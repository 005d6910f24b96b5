// Output helpers: colour only when stdout is a terminal (and NO_COLOR is unset), exit codes.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace zangt::tool {

enum class Colour { None, Bold, Dim, Red, Yellow, Green, Cyan, Magenta, Count };

void decideColour();
// `text` wrapped in the colour's escape codes when colour is on.
std::string paint(Colour colour, const std::string &text);

// A scale as the tool prints it: the shortest form printf's %g gives.
std::string formatFloat(float value);
// "1 entry", "3 entries".
std::string counted(size_t count, const char *one, const char *many);
// A name as messages quote it: 'name'.
inline std::string quoted(const std::string &text) { return "'" + text + "'"; }

// A value from a catalog, a script or the library as the tool prints it, in every format: a
// control character, a backslash and a byte that is not UTF-8 become a C escape (\n, \r, \t,
// \\, \xHH), and a character that breaks a line or reorders text elsewhere than in ASCII (NEL,
// U+2028, the bidirectional controls) or cannot be seen (a no-break or other space than U+0020,
// a zero-width or other format character) a \uXXXX (\UXXXXXXXX past U+FFFF), so no value can
// end a line, hide its rest or start a line of its own, or differ unseen from another.
std::string printable(std::string_view text);

// Exit statuses shared by the subcommands.
constexpr int kExitOk = 0;
// check found an error (or, with --strict, a warning); diff found a change the system process sees.
constexpr int kExitFindingsOrChange = 1;
// The library rejects a catalog, a file cannot be read or the library cannot be loaded.
constexpr int kExitRejected = 2;
// A command line the command cannot run (unknown option, missing value or operand): the same
// for every command and distinct from every verdict, as sysexits.h's EX_USAGE.
constexpr int kExitUsage = 64;

}  // namespace zangt::tool
