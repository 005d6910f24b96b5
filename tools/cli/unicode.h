// The characters of a text as UTF-8: well-formed sequences only, and which of them a reader
// cannot see.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace zangt::tool {

// The length of the well-formed UTF-8 sequence of two to four bytes at the start of `s`, or 0
// (overlong forms, UTF-16 surrogates and code points past U+10FFFF are not well formed).
size_t utf8Length(std::string_view s);
// The code point of one well-formed sequence of two to four bytes.
unsigned codePoint(std::string_view sequence);
// Whether `s` is well-formed UTF-8 throughout.
bool wellFormedUtf8(std::string_view s);

// Characters that end a line for readers that split lines the Unicode way (NEL and the C1
// controls, the line and paragraph separators) or reorder what a terminal shows (the
// direction marks, embeddings, overrides and isolates).
bool breaksOrReorders(unsigned point);
// Characters that show as a blank or as nothing: the space separators beyond U+0020 and the
// format characters (zero-width spaces and joiners, the soft hyphen, the byte-order mark...).
bool invisible(unsigned point);

// `s` as a reader sees it: without ASCII blanks and controls, C1 controls and the characters
// `invisible` names; a byte that is not UTF-8 stays.
std::string visibleForm(std::string_view s);

}  // namespace zangt::tool
