// The rules of one attribute value as the library holds it: characters a name the system process
// sends never holds, and text past what the system process can send. What the parser repairs is
// value_repair's.
#pragma once

#include <optional>
#include <string>

#include <libxml/tree.h>

#include "catalog/catalog_schema.h"
#include "check/lint_context.h"

namespace zangt::tool {

// A PackageName or ActivityName: '/' inside, a blank, control or invisible character, bytes
// not UTF-8, a wildcard's look-alike or a glob; and a PackageName no package can have.
void lintName(LintContext &context, const xmlNode *entry, const char *name,
              const std::string &value);

// Whether a name looks like a pattern or a wildcard: '*' or '?' in it, or a look-alike of one.
bool looksLikeAPattern(const std::string &value);

// The entry's fields against what the system process's copy of its string holds: the shortest
// string that could match it must fit in that copy.
void lintLength(LintContext &context, const xmlNode *entry, const schema::ListSpec &list,
                const std::string &package, const std::optional<std::string> &activity,
                const std::optional<std::string> &version);

}  // namespace zangt::tool
