// An entry's attributes read in one walk of its attribute list.
#pragma once

#include <stddef.h>

#include <libxml/tree.h>

namespace zangt {

// For each of the first `count` names (at most N), a copy of the value of the first attribute
// written on `entry` by that name (prefixed or not: the local name counts, as for xmlHasProp), or
// null where the entry carries none: what xmlHasProp and xmlGetProp give for an attribute of the
// entry, for all the names in one walk. A default that a DTD declares is no attribute of the entry,
// so it gives null. Each copy is the caller's, to release with xmlFree.
template <size_t N>
void readEntryAttributes(const xmlNode *entry, const char *const (&names)[N], size_t count,
                         xmlChar *(&values)[N]) {
  const xmlAttr *found[N] = {};
  if (count > N) count = N;
  size_t missing = count;
  if (entry->type == XML_ELEMENT_NODE) {
    for (const xmlAttr *attribute = entry->properties; attribute && missing > 0;
         attribute = attribute->next) {
      for (size_t i = 0; i < count; ++i) {
        if (!found[i] &&
            xmlStrEqual(attribute->name, reinterpret_cast<const xmlChar *>(names[i]))) {
          found[i] = attribute;
          --missing;
          break;
        }
      }
    }
  }
  for (size_t i = 0; i < count; ++i) {
    // An attribute's content is its value, entity references resolved, as xmlGetProp gives it.
    values[i] = found[i] ? xmlNodeGetContent(reinterpret_cast<const xmlNode *>(found[i])) : nullptr;
  }
}

}  // namespace zangt
