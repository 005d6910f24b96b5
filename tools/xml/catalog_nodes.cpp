/*
 * Reads names, entries and attributes from a libxml2 tree, with textOf copying libxml2's text into
 * strings that outlive it.
 */
#include "xml/catalog_nodes.h"

#include "catalog/catalog_schema.h"

namespace zangt::tool {

std::string textOf(const xmlChar *value) {
  return value ? reinterpret_cast<const char *>(value) : "";
}

std::string nameOf(const xmlNode *node) { return textOf(node->name); }

std::string writtenName(const xmlChar *name, const xmlNs *ns) {
  return ns && ns->prefix ? textOf(ns->prefix) + ":" + textOf(name) : textOf(name);
}

std::string writtenName(const xmlNode *node) { return writtenName(node->name, node->ns); }

// Splits at the first colon: "a:b:c" gives "b:c", and "a:" gives "" just as "a" does.
std::string afterPrefix(const std::string &name) {
  size_t colon = name.find(':');
  return colon == std::string::npos ? "" : name.substr(colon + 1);
}

int listIdOf(const xmlNode *node) {
  const std::string name = nameOf(node);
  for (const schema::ListSpec &list : schema::kLists) {
    if (name == list.name) return list.id;
  }
  return -1;
}

bool isElement(const xmlNode *node) { return node->type == XML_ELEMENT_NODE; }

bool isEntry(const xmlNode *node) { return isElement(node) && nameOf(node) == schema::kEntryName; }

size_t entriesUnder(const xmlNode *node) {
  size_t count = 0;
  for (const xmlNode *child = node->children; child; child = child->next) {
    if (isEntry(child)) ++count;
    // Entries are descended into as well, so an entry holding one other entry adds 2.
    if (isElement(child)) count += entriesUnder(child);
  }
  return count;
}

namespace {

// Walks the element's own list because xmlGetProp would fall back to DTD defaults. Local names are
// compared, so a declared prefix makes no difference.
const xmlAttr *writtenNode(const xmlNode *node, const char *name) {
  for (const xmlAttr *attr = node->properties; attr; attr = attr->next) {
    if (textOf(attr->name) == name) return attr;
  }
  return nullptr;
}

}  // namespace

bool written(const xmlNode *node, const char *name) { return writtenNode(node, name) != nullptr; }

std::optional<std::string> writtenAttribute(const xmlNode *node, const char *name) {
  const xmlAttr *attr = writtenNode(node, name);
  if (!attr) return std::nullopt;
  // The result is ours to free, after the copy. It can be null for an empty value, which textOf
  // turns into "", distinct from the nullopt of an absent attribute.
  xmlChar *value = xmlNodeListGetString(attr->doc, attr->children, 1);
  std::string result = textOf(value);
  xmlFree(value);
  return result;
}

}  // namespace zangt::tool
