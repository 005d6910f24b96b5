// The loader reads an entry's attributes in one walk of its attribute list; the answer must be
// what xmlHasProp followed by xmlGetProp gives, a DTD's declaration refused by its type, for
// every name and every entry: prefixed and repeated attributes, declared defaults, references.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "catalog/catalog_schema.h"
#include "catalog/entry_attributes.h"

namespace zangt {
namespace {

using Value = std::optional<std::string>;

Value taken(xmlChar *text) {
  if (!text) return std::nullopt;
  Value value = std::string(reinterpret_cast<const char *>(text));
  xmlFree(text);
  return value;
}

// The reader the loader had: two lookups a name, and the DTD's declaration, which xmlHasProp
// hands back for a declared default, counted as absent.
Value twoCalls(xmlNode *entry, const char *name) {
  const xmlChar *key = reinterpret_cast<const xmlChar *>(name);
  xmlAttr *attribute = xmlHasProp(entry, key);
  if (!attribute || attribute->type != XML_ATTRIBUTE_NODE) return std::nullopt;
  return taken(xmlGetProp(entry, key));
}

TEST(entry_attributes, OneWalkGivesWhatTheTwoCallsGive) {
  const std::vector<std::string> documents = {
      "<AppCatalog><GameTriggerApps>"
      "<AppAttributes PackageName='p' ActivityName='a' VersionCode='1' x='y'/>"
      "<AppAttributes VersionCode='2' PackageName='' WindowAnimationScale='0.5'/>"
      "<AppAttributes/>"
      "<AppAttributes PackageName='a&amp;b&#65;&lt;' ActivityName='&undeclared;c'/>"
      "<AppAttributes PackageName='p' PackageName='q'/>"
      "<AppAttributes packagename='lower' PackageName2='longer' Package='shorter'/>"
      "<?AppAttributes PackageName='pi'?><!--AppAttributes-->"
      "</GameTriggerApps></AppCatalog>",
      // A declared prefix gives the local name; an undeclared one keeps the whole name.
      "<AppCatalog xmlns:n='urn:n'><AnimTriggerApps>"
      "<AppAttributes n:PackageName='ns' PackageName='plain'/>"
      "<AppAttributes PackageName='plain' n:PackageName='ns' n:ActivityName='na'/>"
      "<AppAttributes u:PackageName='undeclared' AnimatorDurationScale='2' "
      "TransitionAnimationScale='' xml:lang='en'/>"
      "</AnimTriggerApps></AppCatalog>",
      // Defaults the DTD declares are no attributes of the entry.
      "<!DOCTYPE AppCatalog [<!ATTLIST AppAttributes ActivityName CDATA 'Dflt' "
      "VersionCode CDATA #FIXED '9' PackageName CDATA #IMPLIED>]>"
      "<AppCatalog><GameTriggerApps><AppAttributes PackageName='p'/>"
      "<AppAttributes ActivityName='own'/></GameTriggerApps></AppCatalog>",
      "<!DOCTYPE AppCatalog [<!ENTITY e 'expanded'>]>"
      "<AppCatalog><NetTriggerApps><AppAttributes PackageName='x&e;y' ActivityName='&e;'/>"
      "</NetTriggerApps></AppCatalog>",
  };
  int entries = 0;
  for (const std::string &xml : documents) {
    SCOPED_TRACE(xml);
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "c.xml", "UTF-8",
                                  XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr);
    for (xmlNode *list = xmlDocGetRootElement(doc)->children; list; list = list->next) {
      for (xmlNode *entry = list->children; entry; entry = entry->next) {
        ++entries;
        xmlChar *read[std::size(schema::kEntryAttributes)] = {};
        readEntryAttributes(entry, schema::kEntryAttributes, std::size(read), read);
        for (size_t i = 0; i < std::size(read); ++i) {
          SCOPED_TRACE(schema::kEntryAttributes[i]);
          EXPECT_EQ(taken(read[i]), twoCalls(entry, schema::kEntryAttributes[i]));
        }
      }
    }
    xmlFreeDoc(doc);
  }
  EXPECT_GE(entries, 14);
}

// Only the names asked for are read; the rest stay null.
TEST(entry_attributes, ReadsTheFirstCountNamesOnly) {
  const std::string xml =
      "<AppAttributes PackageName='p' ActivityName='a' VersionCode='1' "
      "WindowAnimationScale='0.5'/>";
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "c.xml", "UTF-8", 0);
  ASSERT_NE(doc, nullptr);
  xmlChar *read[std::size(schema::kEntryAttributes)] = {};
  readEntryAttributes(xmlDocGetRootElement(doc), schema::kEntryAttributes, 3, read);
  EXPECT_EQ(taken(read[0]), "p");
  EXPECT_EQ(taken(read[2]), "1");
  EXPECT_EQ(read[3], nullptr);
  xmlFree(read[1]);
  xmlFreeDoc(doc);
}

}  // namespace
}  // namespace zangt
