// An attribute value as written against the value the library holds: what the parser repairs
// in it, and edits of its raw text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <libxml/tree.h>

#include "check/lint_context.h"

namespace zangt::tool {

// The value an attribute's text means to its author: references and character references
// resolved, blanks normalised as a parser does; a '&' that starts no reference stays itself.
// nullopt where a reference names an entity the text does not define.
std::optional<std::string> intendedValue(std::string_view written);

// Whether the value the library holds for `name` differs from what the text says; if so the
// finding, with the fix when every difference is a bare '&'. Returns true when it found one.
bool lintRepairedValue(LintContext &context, const xmlNode *entry, const char *name,
                       const std::string &loaded);

// The raw text of a value replaced by `text`, when the text as written is exactly the value the
// library holds (no references, no blanks a parser normalises).
std::optional<Fix> valueFix(LintContext &context, const xmlNode *entry, const char *name,
                            const std::string &loaded, const std::string &text,
                            std::string description);

}  // namespace zangt::tool
