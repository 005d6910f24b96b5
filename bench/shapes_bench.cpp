// How the host's init grows with the catalog, in time and in heap, for each shape on which the
// parser's own cost is not linear in the file, and for a plain catalog beside them. Each shape
// runs at three sizes, four times apart: time and heap per input byte should stay flat, or fall
// where the file is refused within its first bytes. The "_at_the_limit" shapes are the worst a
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
