// The names of an entry's attributes: names the loader does not know, misspelt or miscased, or
// knows only without the prefix written on them, and the renames that mend them.
#pragma once

#include <optional>
#include <string>

#include <libxml/tree.h>

#include "catalog/catalog_schema.h"
#include "check/lint_context.h"

namespace zangt::tool {

// Whether the loader reads an attribute of this (local) name.
bool isKnownAttribute(const std::string &name);

// The attribute, as written, the author may have meant as PackageName; "" for none.
std::string meantPackageName(const xmlNode *entry);

// Renames the attribute `from` (as written) of `element` to `to`, when `to` is not written on it
// already; nullopt for no rename.
std::optional<Fix> renameAttribute(LintContext &context, const xmlNode *element,
                                   const std::string &from, const std::string &to);

// Names the loader does not know, or knows without the prefix written on them. `meantPackage`
// is left to the rule of a missing PackageName.
void lintAttributeNames(LintContext &context, const xmlNode *entry, const schema::ListSpec &spec,
                        const std::string &meantPackage);

}  // namespace zangt::tool
