// The parsed catalog's elements and attributes as the library's loader reads them.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>

#include <libxml/tree.h>

namespace zangt::tool {

// libxml2's text as a string; "" for none.
std::string textOf(const xmlChar *value);

// The name the loader compares: libxml2's local name (an undeclared prefix stays in it).
std::string nameOf(const xmlNode *node);
// The name as written in the file.
std::string writtenName(const xmlChar *name, const xmlNs *ns);
std::string writtenName(const xmlNode *node);
// The part of a prefixed name after its colon; "" when there is no prefix.
std::string afterPrefix(const std::string &name);

// The id of the list the element names, or -1.
int listIdOf(const xmlNode *node);
bool isElement(const xmlNode *node);
bool isEntry(const xmlNode *node);
// The entries anywhere below `node`, not counting `node` itself.
size_t entriesUnder(const xmlNode *node);

// An attribute as the library reads it: only one written on the element counts, never a DTD
// default; of a name written twice, the first, as libxml2 keeps it.
bool written(const xmlNode *node, const char *name);
std::optional<std::string> writtenAttribute(const xmlNode *node, const char *name);

}  // namespace zangt::tool
