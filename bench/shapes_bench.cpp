// How the system process's init grows with the catalog, in time and in heap, for each shape on
// which the parser's own cost is not linear in the file, and for a plain catalog beside them. Each
// shape runs at three sizes, four times apart: time and heap per input byte should stay flat, or
// fall where the file is refused within its first bytes. The "_at_the_limit" shapes are the worst a
// loaded file may hold.
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <libxml/xmlmemory.h>

#include "catalog/catalog_limits.h"
#include "harness.h"
#include "zan_gt.h"

namespace zangt::bench {
namespace {

// libxml2's heap, the document and the records' strings, through its allocation hooks.
long long gHeld = 0, gPeak = 0;

void held(long long change) {
  gHeld += change;
  if (gHeld > gPeak) gPeak = gHeld;
}
void *countedMalloc(size_t size) {
  void *block = malloc(size);
  if (block) held(static_cast<long long>(malloc_usable_size(block)));
  return block;
}
void countedFree(void *block) {
  if (!block) return;
  held(-static_cast<long long>(malloc_usable_size(block)));
  free(block);
}
void *countedRealloc(void *block, size_t size) {
  long long before = block ? static_cast<long long>(malloc_usable_size(block)) : 0;
  void *moved = realloc(block, size);
  if (moved) held(static_cast<long long>(malloc_usable_size(moved)) - before);
  return moved;
}
char *countedStrdup(const char *text) {
  size_t size = strlen(text) + 1;
  char *copy = static_cast<char *>(countedMalloc(size));
  if (copy) memcpy(copy, text, size);
  return copy;
}

std::string filled(std::string head, const std::string &unit, size_t bytes,
                   const std::string &tail) {
  while (head.size() + tail.size() < bytes) head += unit;
  return head + tail;
}

std::string plainCatalog(size_t bytes) {
  std::string xml = "<AppCatalog>\n<GameTriggerApps>\n";
  for (int i = 0; xml.size() < bytes; ++i) {
    xml += "<AppAttributes PackageName=\"" + appPackage(i) + "\" ActivityName=\"" + appActivity(i) +
           "\" VersionCode=\"" + appVersion(i) + "\"/>\n";
  }
  return xml + "</GameTriggerApps>\n</AppCatalog>\n";
}

std::string commentOfDashes(size_t bytes) {
  return filled("<AppCatalog>\n<!--", "-", bytes, "-->\n</AppCatalog>\n");
}

std::string unclosedCommentOfDashes(size_t bytes) {
  return filled("<AppCatalog>\n<!--", "-", bytes, "");
}

std::string commentedOutBlock(size_t bytes) {
  return filled("<AppCatalog>\n<!--", "a--", bytes, " -->\n</AppCatalog>\n");
}

// Half the file declares defaults for the entries that fill the other half.
std::string attributeDefaults(size_t bytes) {
  std::string xml = "<!DOCTYPE AppCatalog [\n";
  for (int i = 0; xml.size() < bytes / 2; ++i) {
    xml += "<!ATTLIST AppAttributes a" + std::to_string(i) + " CDATA \"v\">\n";
  }
  return filled(xml + "]>\n<AppCatalog>\n<GameTriggerApps>\n",
                "<AppAttributes PackageName=\"p\"/>\n", bytes,
                "</GameTriggerApps>\n</AppCatalog>\n");
}

std::string attributesOnOneElement(size_t bytes) {
  std::string xml = "<AppCatalog>\n<GameTriggerApps>\n<AppAttributes PackageName=\"p\"";
  for (int i = 0; xml.size() < bytes; ++i) xml += " a" + std::to_string(i) + "=\"\"";
  return xml + "/>\n</GameTriggerApps>\n</AppCatalog>\n";
}

// Nested elements declaring namespaces fill half the file; under them, prefixed elements and
// attributes whose prefix is declared at the bottom of the stack.
std::string namespaceStack(size_t bytes) {
  std::string xml = "<AppCatalog xmlns:p=\"u\">\n";
  int levels = 0;
  while (xml.size() < bytes / 2 && levels < 200) {
    xml += "<e";
    for (int i = 0; i < 200; ++i) xml += " xmlns:q" + std::to_string(i) + "=\"u\"";
    xml += ">\n";
    ++levels;
  }
  std::string element = "<p:e";
  for (int i = 0; i < 200; ++i) element += " p:a" + std::to_string(i) + "=\"\"";
  element += "/>\n";
  std::string tail;
  for (int i = 0; i < levels; ++i) tail += "</e>";
  return filled(xml, element, bytes, tail + "\n</AppCatalog>\n");
}

// Declared encodings the parser once switched to after its first few KB: the shape after 5 KB
// is written in the declared encoding, as a file that meant it would be. Read as UTF-8 to its
// end now, the rest is text the counts judge as it stands.
std::string ebcdic(const std::string &ascii) {
  std::string out;
  for (char c : ascii) {
    unsigned char e = 0x40;  // space
    if (c >= 'a' && c <= 'i') e = 0x81 + (c - 'a');
    if (c >= 'j' && c <= 'r') e = 0x91 + (c - 'j');
    if (c >= 's' && c <= 'z') e = 0xA2 + (c - 's');
    if (c >= 'A' && c <= 'I') e = 0xC1 + (c - 'A');
    if (c >= 'J' && c <= 'R') e = 0xD1 + (c - 'J');
    if (c >= 'S' && c <= 'Z') e = 0xE2 + (c - 'S');
    if (c >= '0' && c <= '9') e = 0xF0 + (c - '0');
    for (const char *pair = "<\x4C!\x5A-\x60>\x6E/\x61=\x7E\"\x7F\n\x25"; *pair; pair += 2) {
      if (c == pair[0]) e = static_cast<unsigned char>(pair[1]);
    }
    out += static_cast<char>(e);
  }
  return out;
}

std::string utf16le(const std::string &ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

std::string declared(const char *encoding, const std::string &encodedRest) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<AppCatalog>\n<!--" +
         std::string(5000, ' ') + "-->\n" + encodedRest;
}

std::string blockAfterTheRoot(size_t bytes) {
  return filled("<!--", "a--", bytes, " -->\n</AppCatalog>\n");
}

std::string ibm037CommentedOutBlock(size_t bytes) {
  return declared("IBM037", ebcdic(blockAfterTheRoot(bytes)));
}

std::string utf16CommentedOutBlock(size_t bytes) {
  return declared("UTF-16LE", utf16le(blockAfterTheRoot(bytes / 2)));
}

std::string ibm037AttributesOnOneElement(size_t bytes) {
  std::string element = "<GameTriggerApps><AppAttributes PackageName=\"p\"";
  for (int i = 0; element.size() < bytes; ++i) element += " a" + std::to_string(i) + "=\"\"";
  return declared("IBM037", ebcdic(element + "/></GameTriggerApps>\n</AppCatalog>\n"));
}

// A UTF-16 surrogate with no partner, which the declared encoding cannot decode, after the
// switch, then entries to the size.
std::string utf16UndecodableUnit(size_t bytes) {
  std::string rest = utf16le("<GameTriggerApps><AppAttributes PackageName=\"p1\"/>") + "\x00\xDC";
  std::string entry = utf16le("<AppAttributes PackageName=\"p\"/>\n");
  while (rest.size() < bytes) rest += entry;
  return declared("UTF-16LE", rest + utf16le("</GameTriggerApps></AppCatalog>\n"));
}

// The internal subset's declarations, each a parser path no count bounds; all refused now.
std::string subset(const std::string &declarations, size_t bytes) {
  return filled("<!DOCTYPE AppCatalog [\n" + declarations + "]>\n<AppCatalog>\n<GameTriggerApps>\n",
                "<AppAttributes PackageName=\"p\"/>\n", bytes,
                "</GameTriggerApps>\n</AppCatalog>\n");
}

std::string enumeration(size_t bytes, const char *kind) {
  std::string declaration = std::string("<!ATTLIST AppAttributes k ") + kind + "(t0";
  for (int i = 1; declaration.size() < bytes / 2; ++i) declaration += "|t" + std::to_string(i);
  return subset(declaration + ") #IMPLIED>\n", bytes);
}

std::string attlistEnumeration(size_t bytes) { return enumeration(bytes, ""); }

std::string notationEnumeration(size_t bytes) { return enumeration(bytes, "NOTATION "); }

std::string idDeclarations(size_t bytes) {
  std::string declarations;
  for (int i = 0; declarations.size() < bytes / 2; ++i) {
    declarations += "<!ATTLIST AppAttributes i" + std::to_string(i) + " ID #IMPLIED>\n";
  }
  return subset(declarations, bytes);
}

std::string namespaceDefaults(size_t bytes) {
  std::string declaration = "<!ATTLIST AppAttributes";
  for (int i = 0; i < 32; ++i) declaration += " xmlns:q" + std::to_string(i) + " CDATA 'urn:q'";
  return subset(declaration + ">\n", bytes);
}

std::string longNamespaceDefault(size_t bytes) {
  return subset(
      "<!ATTLIST AppAttributes xmlns:q CDATA 'urn:" + std::string(16 * 1024, 'u') + "'>\n", bytes);
}

// Elements 250 deep, each given a namespace default.
std::string nestedNamespaceDefaults(size_t bytes) {
  std::string open, close;
  for (int i = 0; i < 250; ++i) {
    open += "<e>";
    close += "</e>";
  }
  return filled("<!DOCTYPE AppCatalog [<!ATTLIST e xmlns:q CDATA 'urn:q'>]>\n<AppCatalog>\n",
                open + close + "\n", bytes, "</AppCatalog>\n");
}

// The worst each limit lets through, repeated to the size: what a loaded file may cost.
std::string hyphensAtTheLimit(size_t bytes) {
  std::string xml = "<AppCatalog>\n<!--" + std::string(bytes, 'x');
  // Each pair costs a little over `bytes`; nine tenths of the budget leave room for that.
  for (uint64_t pairs = schema::kMaxCommentHyphenBytes / 10 * 9 / bytes; pairs > 0; --pairs) {
    xml += "-- ";
  }
  return xml + "-->\n</AppCatalog>\n";
}

std::string attributesAtTheLimit(size_t bytes) {
  std::string element = "<AppAttributes PackageName=\"p\"";
  for (uint64_t i = 1; i < schema::kMaxAttributesPerElement; ++i) {
    element += " a" + std::to_string(i) + "=\"\"";
  }
  return filled("<AppCatalog>\n<GameTriggerApps>\n", element + "/>\n", bytes,
                "</GameTriggerApps>\n</AppCatalog>\n");
}

// What the attribute-default limit once let through; now refused at its first bytes.
std::string thirtyTwoDefaults(size_t bytes) {
  std::string xml = "<!DOCTYPE AppCatalog [\n";
  for (int i = 0; i < 32; ++i) {
    xml += "<!ATTLIST AppAttributes a" + std::to_string(i) + " CDATA \"v\">\n";
  }
  return filled(xml + "]>\n<AppCatalog>\n<GameTriggerApps>\n", "<AppAttributes/>\n", bytes,
                "</GameTriggerApps>\n</AppCatalog>\n");
}

std::string namespacesAtTheLimit(size_t bytes) {
  std::string xml = "<AppCatalog>\n", tail;
  for (uint64_t i = 0; i < schema::kMaxNamespaceDeclarations; ++i) {
    xml += "<e xmlns:q" + std::to_string(i) + "=\"u\">";
    tail += "</e>";
  }
  std::string element = "<q0:e";
  for (uint64_t i = 1; i < schema::kMaxAttributesPerElement; ++i) {
    element += " q0:a" + std::to_string(i) + "=\"\"";
  }
  return filled(xml + "\n", element + "/>\n", bytes, tail + "\n</AppCatalog>\n");
}

struct Shape {
  const char *name;
  std::string (*make)(size_t bytes);
};

constexpr Shape kShapes[] = {
    {"plain_catalog", plainCatalog},
    {"comment_of_dashes", commentOfDashes},
    {"unclosed_comment_of_dashes", unclosedCommentOfDashes},
    {"commented_out_block_of_a--", commentedOutBlock},
    {"attlist_defaults", attributeDefaults},
    {"attributes_on_one_element", attributesOnOneElement},
    {"namespace_stack", namespaceStack},
    {"hyphens_at_the_limit", hyphensAtTheLimit},
    {"attributes_at_the_limit", attributesAtTheLimit},
    {"attlist_32_defaults", thirtyTwoDefaults},
    {"ibm037_commented_out_block_of_a--", ibm037CommentedOutBlock},
    {"utf16le_commented_out_block_of_a--", utf16CommentedOutBlock},
    {"ibm037_attributes_on_one_element", ibm037AttributesOnOneElement},
    {"utf16le_undecodable_unit", utf16UndecodableUnit},
    {"attlist_enumeration", attlistEnumeration},
    {"notation_enumeration", notationEnumeration},
    {"id_declarations", idDeclarations},
    {"namespace_defaults", namespaceDefaults},
    {"namespace_default_16KB_uri", longNamespaceDefault},
    {"nested_namespace_defaults", nestedNamespaceDefaults},
    {"namespaces_at_the_limit", namespacesAtTheLimit},
};

// Times activity_trigger_init alone; the deinit before each run is not timed.
void initOnShape(benchmark::State &state, const Shape &shape, size_t bytes) {
  const std::string xml = shape.make(bytes);
  Device device(xml, false);
  double seconds = 0;
  long long peak = 0;
  for (auto _ : state) {
    activity_trigger_deinit();
    gPeak = gHeld;
    const long long base = gHeld;
    const double start = nowNs();
    activity_trigger_init();
    const double ns = nowNs() - start;
    peak = gPeak - base;
    state.SetIterationTime(ns * 1e-9);
    seconds += ns * 1e-9;
  }
  const int result = parseWhiteListedAppsXml();
  const double runs = static_cast<double>(state.iterations());
  state.counters["input_bytes"] = static_cast<double>(xml.size());
  state.counters["init_ms"] = runs > 0 ? seconds * 1e3 / runs : 0;
  state.counters["ns_per_byte"] = runs > 0 ? seconds * 1e9 / runs / xml.size() : 0;
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / xml.size();
  state.counters["loaded"] = result == 0;
}

}  // namespace

void registerShapeBenchmarks() {
  // Installed before the first parse: every block libxml2 frees was counted when it was made.
  xmlMemSetup(countedFree, countedMalloc, countedRealloc, countedStrdup);
  for (const Shape &shape : kShapes) {
    for (size_t kilobytes : {100, 400, 1600}) {
      std::string name =
          std::string("init_on_shape/") + shape.name + "/" + std::to_string(kilobytes) + "KB";
      benchmark::RegisterBenchmark(name.c_str(), initOnShape, shape, kilobytes * 1000)
          ->UseManualTime()
          ->Iterations(5);
    }
  }
}

}  // namespace zangt::bench
