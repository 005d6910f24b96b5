#include "probe/library_lists.h"

#include <deque>
#include <iterator>

#include <libxml/tree.h>

#include "catalog/catalog_dump.h"
#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "xml/catalog_nodes.h"
#include "xml/catalog_parse.h"
#include "xml/parse_stop.h"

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

// The records as the tool's own reading of the same bytes has them, each with its entry's line,
// taken in order as the dump's records arrive.
struct OwnReading {
  std::deque<ListEntry> lists[kWhiteListCount];
  std::deque<ScaleRecord> scales;
  std::vector<UnreadList> unread;  // the other elements under the root that hold entries
  std::optional<DroppedTail> dropped;
  std::vector<SwallowedEntry> swallowed;
};

// The entries below `node`, an element a list holds that is no entry, each with its package.
void collectSwallowed(const xmlNode *node, int list, const xmlNode *inside, const xmlNode *within,
                      std::vector<SwallowedEntry> &into) {
  for (const xmlNode *child = node->children; child; child = child->next) {
    if (!isElement(child)) continue;
    if (isEntry(child)) {
      if (std::optional<std::string> package = writtenAttribute(child, schema::kPackageName))
        into.push_back({*package, list, elementLine(child), writtenName(inside),
                        elementLine(inside), listIdOf(within), elementLine(within)});
    } else {
      collectSwallowed(child, listIdOf(child) >= 0 ? listIdOf(child) : list, inside, within, into);
    }
  }
}

// The k-th record of a list comes from the k-th entry with a PackageName of that list, in
// document order, of the list elements directly under the root.
OwnReading readOwn(std::string_view content) {
  OwnReading own;
  ParsedCatalog parsed;
  parseCatalog(content, "", parsed);
  if (parsed.stop)
    own.dropped = DroppedTail{parsed.stop->place.line, stopCause(parsed.stop->message),
                              entriesDropped(parsed).size()};
  xmlNode *root = parsed.doc ? xmlDocGetRootElement(parsed.doc) : nullptr;
  for (xmlNode *list = root ? root->children : nullptr; list; list = list->next) {
    if (!isElement(list)) continue;
    int id = listIdOf(list);
    if (id < 0) {
      if (size_t held = entriesUnder(list))
        own.unread.push_back({writtenName(list), elementLine(list), held});
      continue;
    }
    for (const xmlNode *entry = list->children; entry; entry = entry->next) {
      if (isElement(entry) && !isEntry(entry)) {
        const int written = listIdOf(entry) >= 0 ? listIdOf(entry) : id;
        collectSwallowed(entry, written, entry, list, own.swallowed);
      }
      if (!isEntry(entry)) continue;
      EntryReading reading = readEntry(entry);
      if (!reading.fields[0]) continue;
      const long line = elementLine(entry);
      DumpFields fields = listFields(reading, schema::kLists[id].keeps);
      own.lists[id].push_back({*fields[0], fields[1], fields[2], line});
      // Each AnimTriggerApps entry gives its AnimScalesApps partner in the same step.
      if (schema::readsScales(schema::kLists[id])) {
        DumpFields scale = scaleFields(reading);
        own.scales.push_back({scale[0], {scale[1], scale[2], scale[3]}, line});
      }
    }
  }
  return own;
}

// The record just read from `line` gets the line of its entry in the tool's reading, and that
// reading's fields when the library prints them as `line`: this tells a field whose text is
// "NULL" from a null one and places values that hold a label.
template <typename Record>
void settle(std::vector<Record> &read, std::deque<Record> &own, const char *format,
            std::string_view line) {
  if (own.empty()) return;
  Record &record = read.back();
  if (printedRecord(format, fieldsOf(own.front())) == line) {
    record = std::move(own.front());
  } else {
    record.line = own.front().line;
  }
  own.pop_front();
}

LibraryCatalog fromRecords(const Verdict &verdict, DumpedRecords records,
                           std::string_view content) {
  LibraryCatalog catalog;
  catalog.accepted = verdict.accepted();
  if (!catalog.accepted) {
    catalog.refusal = refusal(verdict, nullptr, content);
    return catalog;
  }
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    catalog.lists[id].swap(records.lists[id]);
    catalog.lists[id].shrink_to_fit();
  }
  catalog.scales.swap(records.scales);
  catalog.scales.shrink_to_fit();
  return catalog;
}

}  // namespace

LibraryCatalog loadThroughLibrary(Library &library, const std::string &content) {
  return readLibraryCatalog(askLibrary(library, content, {.listDumps = true}), content);
}

HeldCounts countLibraryRecords(const Verdict &verdict) {
  HeldCounts counts;
  if (!verdict.accepted()) return counts;
  size_t held[kWhiteListCount + 1] = {};
  DumpReader reader;
  verdict.dumpLog.each([&](std::string_view line) {
    int list = reader.read(line);
    if (list >= 0) ++held[list];
    // Only the counts are wanted: no record is kept.
    if (list == kWhiteListCount) reader.records.scales.clear();
    if (list >= 0 && list < kWhiteListCount) reader.records.lists[list].clear();
  });
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) counts.lists[id] = held[id];
  counts.scales = held[kWhiteListCount];
  return counts;
}

LibraryCatalog readLibraryCatalog(const Verdict &verdict, std::string_view content) {
  if (!verdict.accepted()) return fromRecords(verdict, {}, content);
  OwnReading own = readOwn(content);
  DumpReader reader;
  // The library holds what the tool reads, as a rule: no vector grows past it by doubling.
  for (WhiteListId id = 0; id < kWhiteListCount; ++id)
    reader.records.lists[id].reserve(own.lists[id].size());
  reader.records.scales.reserve(own.scales.size());
  verdict.dumpLog.each([&](std::string_view line) {
    int list = reader.read(line);
    if (list == kWhiteListCount) {
      settle(reader.records.scales, own.scales, dump::kScaleFormat, line);
    } else if (list >= 0) {
      settle(reader.records.lists[list], own.lists[list], dump::kEntryFormat, line);
    }
  });
  // A scale record stands at its AnimTriggerApps entry only when the library holds that entry.
  DumpedRecords &exact = reader.records;
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    if (!schema::readsScales(schema::kLists[id])) continue;
    for (size_t k = exact.lists[id].size(); k < exact.scales.size(); ++k) exact.scales[k].line = 0;
  }
  LibraryCatalog catalog = fromRecords(verdict, std::move(exact), content);
  catalog.unread.swap(own.unread);
  if (catalog.accepted) {
    catalog.dropped = std::move(own.dropped);
    catalog.swallowed.swap(own.swallowed);
  }
  return catalog;
}

bool fieldMatches(const Field &field, const char *token) {
  return schema::fieldMatches(field ? field->c_str() : nullptr, token);
}

}  // namespace zangt::tool
