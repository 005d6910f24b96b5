// The rules of one attribute value as written and as the library holds it: what the parser
// repairs, characters a host's name never holds, and text past what the host can send.
#pragma once

#include <optional>
#include <string>

#include <libxml/tree.h>

#include "catalog/catalog_schema.h"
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

// A PackageName or ActivityName: '/' inside, a blank, control or invisible character, bytes
// not UTF-8, a wildcard's look-alike.
void lintName(LintContext &context, const xmlNode *entry, const char *name,
              const std::string &value);

// The entry's fields against what the host's copy of its string holds: the shortest string
// that could match it must fit in that copy.
void lintLength(LintContext &context, const xmlNode *entry, const schema::ListSpec &list,
                const std::string &package, const std::optional<std::string> &activity,
                const std::optional<std::string> &version);

// The raw text of a value replaced by `text`, when the text as written is exactly the value the
// library holds (no references, no blanks a parser normalises).
std::optional<Fix> valueFix(LintContext &context, const xmlNode *entry, const char *name,
                            const std::string &loaded, const std::string &text,
                            std::string description);

}  // namespace zangt::tool
