// The records the library holds, read from the lines its dumps log (printWhiteListedApps,
// printAnimScalesApps). Pure: lines in, records out, no library needed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_schema.h"
#include "zan_gt.h"

namespace zangt::tool {

// A record's text, or nullopt where the library holds null (a wildcard in lookups).
using Field = std::optional<std::string>;

struct ListEntry {
  std::string package;
  Field activity;
  Field version;
  long line = 0;  // 0: not known
};

struct ScaleRecord {
  Field activity;
  Field scales[schema::kScaleTypeCount];  // by scale type
  long line = 0;
};

// The fields of one record as the library prints them, in the format's order.
using DumpFields = std::vector<Field>;
// What a record may hold, from the tool's own reading of the same bytes, tried in order.
using RecordCandidates = std::vector<DumpFields>;

// For each list, and for the scale records, the candidates of its k-th record.
struct DumpHints {
  std::vector<RecordCandidates> lists[kWhiteListCount];
  std::vector<RecordCandidates> scales;
};

struct DumpedRecords {
  std::vector<ListEntry> lists[kWhiteListCount];
  std::vector<ScaleRecord> scales;
};

// One record line of `format` (dump::kEntryFormat or dump::kScaleFormat). A line printed as
// the format prints one of `candidates` is that candidate, byte for byte: this tells a field
// whose text is "NULL" from a null one and places values that hold a label. Otherwise the line
// is split at the first occurrence of each label and "NULL" read as null. nullopt when the line
// is not of the format.
std::optional<DumpFields> readDumpRecord(std::string_view line, const char *format,
                                         const RecordCandidates &candidates = {});

// The line the library logs for `fields`.
std::string printedRecord(const char *format, const DumpFields &fields);

// A whole dump, a line at a time as the library logs them (a dump of a large catalog is read
// without its lines being held): each list's name on its own line, then its records; then the
// scale records' heading and records. Lines before the first heading and lines not of the
// format are skipped.
class DumpReader {
 public:
  // The list whose record `line` was read as (kWhiteListCount: a scale record), or -1.
  int read(std::string_view line, const DumpHints &hints = {});
  DumpedRecords records;

 private:
  int current_ = -1;  // the list being read, kWhiteListCount for the scale records
};

// The fields a record holds, in its format's order.
DumpFields fieldsOf(const ListEntry &entry);
DumpFields fieldsOf(const ScaleRecord &record);

// A dump's lines as logged, in one block: a line per entry costs its bytes and no more.
class DumpLines {
 public:
  // A log line is a C string: it holds no NUL, which ends each line here.
  void add(std::string_view line);
  size_t size() const { return count_; }
  // Gives the block back (assigning an empty one may keep it).
  void release() {
    std::string().swap(bytes_);
    count_ = 0;
  }
  template <typename Each>
  void each(Each each) const {
    for (size_t at = 0, end; at < bytes_.size(); at = end + 1) {
      end = bytes_.find('\0', at);
      each(std::string_view(bytes_).substr(at, end - at));
    }
  }

 private:
  std::string bytes_;
  size_t count_ = 0;
};

}  // namespace zangt::tool
