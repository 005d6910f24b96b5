#include "probe/library_lists.h"

#include <iterator>

#include <libxml/tree.h>

#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "xml/catalog_nodes.h"
#include "xml/catalog_parse.h"

namespace zangt::tool {
namespace {

using schema::Keeps;

// An entry's fields as the loader reads them: the attributes written on it.
struct EntryReading {
  Field fields[std::size(schema::kEntryAttributes)];
};

EntryReading readEntry(const xmlNode *entry) {
  EntryReading reading;
  for (size_t i = 0; i < std::size(schema::kEntryAttributes); ++i)
    reading.fields[i] = writtenAttribute(entry, schema::kEntryAttributes[i]);
  return reading;
}

// What the list keeps of the entry, as its dump line shows it: a field it does not keep holds
// the empty placeholder.
DumpFields listFields(const EntryReading &reading, Keeps keeps) {
  const Field empty = std::string();
  return {reading.fields[0], keeps == Keeps::PackageOnly ? empty : reading.fields[1],
          keeps == Keeps::Everything ? reading.fields[2] : empty};
}

DumpFields scaleFields(const EntryReading &reading) {
  return {reading.fields[1], reading.fields[3], reading.fields[4], reading.fields[5]};
}

// The tool's own reading of `content`: the k-th record of a list comes from the k-th entry with
// a PackageName of that list, in document order, of the list elements directly under the root.
void pairEntries(std::string_view content, DumpHints &hints,
                 std::vector<long> (&lines)[kWhiteListCount]) {
  ParsedCatalog parsed;
  parseCatalog(content, "", parsed, false);
  xmlNode *root = parsed.doc ? xmlDocGetRootElement(parsed.doc) : nullptr;
  for (xmlNode *list = root ? root->children : nullptr; list; list = list->next) {
    int id = isElement(list) ? listIdOf(list) : -1;
    if (id < 0) continue;
    for (const xmlNode *entry = list->children; entry; entry = entry->next) {
      if (!isEntry(entry)) continue;
      EntryReading reading = readEntry(entry);
      if (!reading.fields[0]) continue;
      hints.lists[id].push_back({listFields(reading, schema::kLists[id].keeps)});
      // Each AnimTriggerApps entry gives its AnimScalesApps partner in the same step.
      if (schema::readsScales(schema::kLists[id])) hints.scales.push_back({scaleFields(reading)});
      lines[id].push_back(xmlGetLineNo(entry));
    }
  }
}

std::vector<std::string> dumpTexts(const Verdict &verdict) {
  std::vector<std::string> texts;
  texts.reserve(verdict.dumpLog.size());
  // The raw text: a value may end in a newline.
  for (const LogLine &line : verdict.dumpLog) texts.push_back(line.text);
  return texts;
}

LibraryCatalog fromRecords(const Verdict &verdict, DumpedRecords records) {
  LibraryCatalog catalog;
  catalog.accepted = verdict.accepted();
  if (!catalog.accepted) {
    // A refused load ends with the loader's reason, its only line past the progress lines.
    catalog.refusal = verdict.loadLog.empty() ? "parseWhiteListedAppsXml returned -1"
                                              : logText(verdict.loadLog.back());
    return catalog;
  }
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) catalog.lists[id].swap(records.lists[id]);
  catalog.scales.swap(records.scales);
  return catalog;
}

}  // namespace

LibraryCatalog loadThroughLibrary(Library &library, const std::string &content) {
  return readLibraryCatalog(askLibrary(library, content, {.listDumps = true}), content);
}

HeldCounts countLibraryRecords(const Verdict &verdict) {
  HeldCounts counts;
  if (!verdict.accepted()) return counts;
  DumpedRecords records = readDump(dumpTexts(verdict));
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) counts.lists[id] = records.lists[id].size();
  counts.scales = records.scales.size();
  return counts;
}

LibraryCatalog readLibraryCatalog(const Verdict &verdict, std::string_view content) {
  if (!verdict.accepted()) return fromRecords(verdict, {});
  DumpHints hints;
  std::vector<long> lines[kWhiteListCount];
  pairEntries(content, hints, lines);
  DumpedRecords exact = readDump(dumpTexts(verdict), hints);
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    for (size_t k = 0; k < exact.lists[id].size() && k < lines[id].size(); ++k) {
      exact.lists[id][k].line = lines[id][k];
      if (schema::readsScales(schema::kLists[id]) && k < exact.scales.size()) {
        exact.scales[k].line = lines[id][k];
      }
    }
  }
  return fromRecords(verdict, std::move(exact));
}

bool fieldMatches(const Field &field, const char *token) {
  return schema::fieldMatches(field ? field->c_str() : nullptr, token);
}

}  // namespace zangt::tool
