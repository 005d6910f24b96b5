#include "probe/library_lists.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "catalog/catalog_schema.h"
#include "xml/catalog_nodes.h"
#include "xml/catalog_parse.h"

namespace zangt::tool {
namespace {

// The dumps label each field with its attribute's name.
constexpr const char *kEntryLabels[] = {schema::kPackageName, schema::kActivityName,
                                        schema::kVersionCode};
constexpr const char *kScaleLabels[] = {schema::kActivityName, schema::kScaleAttributes[0],
                                        schema::kScaleAttributes[1], schema::kScaleAttributes[2]};

// "L1 v1 L2 v2 ..." into its values; the dumps print a null field as "NULL".
template <size_t N>
bool splitLabelled(const std::string &text, const char *const (&labels)[N], Field (&values)[N]) {
  std::string first = std::string(labels[0]) + " ";
  if (text.compare(0, first.size(), first) != 0) return false;
  size_t start = first.size();
  for (size_t i = 0; i < N; ++i) {
    size_t end = text.size(), next = end;
    if (i + 1 < N) {
      std::string separator = std::string(" ") + labels[i + 1] + " ";
      end = text.find(separator, start);
      if (end == std::string::npos) return false;
      next = end + separator.size();
    }
    std::string value = text.substr(start, end - start);
    values[i] = value == "NULL" ? Field() : Field(value);
    start = next;
  }
  return true;
}

// The records carry no line numbers. The library stores, in document order, each AppAttributes
// element with a PackageName inside a list element directly under the root, so the k-th record
// of a list is the k-th such entry of the tool's own read of the same bytes.
void addLines(LibraryCatalog &catalog, const std::string &content) {
  ParsedCatalog parsed;
  parseCatalog(content, "", parsed);
  xmlNode *root = parsed.doc ? xmlDocGetRootElement(parsed.doc) : nullptr;
  size_t next[kWhiteListCount] = {};
  for (xmlNode *list = root ? root->children : nullptr; list; list = list->next) {
    int id = isElement(list) ? listIdOf(list) : -1;
    if (id < 0) continue;
    for (xmlNode *entry = list->children; entry; entry = entry->next) {
      if (!isEntry(entry) || !attribute(entry, schema::kPackageName)) continue;
      long line = xmlGetLineNo(entry);
      size_t k = next[id]++;
      if (k < catalog.lists[id].size()) catalog.lists[id][k].line = line;
      // Each AnimTriggerApps entry gives its AnimScalesApps partner in the same step.
      if (id == kAnimTriggerApps && k < catalog.scales.size()) catalog.scales[k].line = line;
    }
  }
}

void readDumps(LibraryCatalog &catalog, const std::vector<LogLine> &dump,
               const std::vector<std::string> &names) {
  int current = -1;  // list id, kWhiteListCount for the scales
  for (const LogLine &line : dump) {
    std::string text = logText(line);
    int heading = 0;
    while (heading < kWhiteListCount && text != names[heading]) ++heading;
    if (heading < kWhiteListCount || text == schema::kScaleListName) {
      current = heading;
      continue;
    }
    if (current < 0) continue;
    if (current == kWhiteListCount) {
      Field values[4];
      if (!splitLabelled(text, kScaleLabels, values)) continue;
      catalog.scales.push_back({values[0], {values[1], values[2], values[3]}, 0});
    } else {
      Field values[3];
      if (!splitLabelled(text, kEntryLabels, values)) continue;
      catalog.lists[current].push_back({values[0].value_or(""), values[1], values[2], 0});
    }
  }
}

std::vector<std::string> listNames(Library &library) {
  std::vector<std::string> names;
  for (WhiteListId id = 0; id < kWhiteListCount; ++id)
    names.push_back(library.getWhiteListName(id));
  return names;
}

}  // namespace

LibraryCatalog loadThroughLibrary(Library &library, const std::string &content) {
  LibraryCatalog catalog = readLibraryCatalog(library, askLibrary(library, content, /*dump=*/true));
  if (catalog.accepted) addLines(catalog, content);
  return catalog;
}

LibraryCatalog readLibraryCatalog(Library &library, const Verdict &verdict) {
  LibraryCatalog catalog;
  catalog.accepted = verdict.accepted();
  if (catalog.accepted) {
    readDumps(catalog, verdict.dumpLog, listNames(library));
  } else {
    // A refused load ends with the loader's reason, its only line past the progress lines.
    catalog.refusal = verdict.loadLog.empty() ? "parseWhiteListedAppsXml returned -1"
                                              : logText(verdict.loadLog.back());
  }
  return catalog;
}

}  // namespace zangt::tool
