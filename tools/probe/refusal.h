// Why the library refused a catalog, at the place of the cause when the text shows one: the one
// explanation every command prints.
#pragma once

#include <string>
#include <string_view>

#include <libxml/tree.h>

#include "probe/library_verdict.h"
#include "xml/place.h"

namespace zangt::tool {

struct Refusal {
  Place place;
  std::string message;  // "rejected by the library: " and the cause, the library's line quoted
};

// Why the library refused the file, from the refusal line it logged; `doc` is the tool's own
// reading of `content` and gives the line; when null, the cause that needs it reads `content`.
Refusal refusal(const Verdict &verdict, xmlDoc *doc, std::string_view content);

// UTF-16, by its byte-order mark or, without one, by a NUL byte beside its first character: the
// library, reading UTF-8, refuses such a file at its first bytes.
bool startsAsUtf16(std::string_view content);
// Nothing but blanks (or nothing at all): the library refuses it as not parsed.
bool holdsNoMarkup(std::string_view content);

}  // namespace zangt::tool
