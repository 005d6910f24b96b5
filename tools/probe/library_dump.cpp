/*
 * Prints records in the dump's formats and reads such lines back into records. DumpReader::read
 * uses heading lines to know which list the next records belong to, and readDumpRecord tries the
 * caller's candidates before cutting a line at its labels, because a field's text may itself
 * contain a label.
 */
#include "probe/library_dump.h"

#include "catalog/catalog_dump.h"

namespace zangt::tool {
namespace {

// The format's text between its fields: one more piece than fields.
std::vector<std::string_view> piecesOf(const char *format) {
  // "a=%s b=%s" gives "a=", " b=" and "". The pieces are views into `format`, which must outlive
  // them.
  std::vector<std::string_view> pieces;
  std::string_view rest = format;
  for (size_t at; (at = rest.find("%s")) != std::string_view::npos; rest.remove_prefix(at + 2)) {
    pieces.push_back(rest.substr(0, at));
  }
  pieces.push_back(rest);
  return pieces;
}

Field fromPrinted(std::string_view text) {
  return text == kNullText ? Field() : Field(std::string(text));
}

std::optional<DumpFields> splitAtLabels(std::string_view line, const char *format) {
  std::vector<std::string_view> pieces = piecesOf(format);
  const std::string_view &last = pieces.back();
  // The size test keeps the first and last pieces from overlapping and runs before the subtraction
  // below it, which would wrap on a shorter line.
  if (line.substr(0, pieces[0].size()) != pieces[0] ||
      line.size() < pieces[0].size() + last.size() ||
      line.substr(line.size() - last.size()) != last) {
    return std::nullopt;
  }
  line = line.substr(pieces[0].size(), line.size() - pieces[0].size() - last.size());
  DumpFields fields;
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    // A field ends at the first occurrence of the label after it.
    size_t at = line.find(pieces[i]);
    if (at == std::string_view::npos) return std::nullopt;
    fields.push_back(fromPrinted(line.substr(0, at)));
    line.remove_prefix(at + pieces[i].size());
  }
  fields.push_back(fromPrinted(line));
  return fields;
}

// The list whose heading `line` is, kWhiteListCount for the scale records, or -1.
int headingOf(std::string_view line) {
  for (const schema::ListSpec &list : schema::kLists) {
    if (line == list.name) return list.id;
  }
  return line == schema::kScaleListName ? kWhiteListCount : -1;
}

const RecordCandidates &candidatesAt(const std::vector<RecordCandidates> &hints, size_t k) {
  static const RecordCandidates kNone;
  return k < hints.size() ? hints[k] : kNone;
}

}  // namespace

std::string printedRecord(const char *format, const DumpFields &fields) {
  std::vector<std::string_view> pieces = piecesOf(format);
  std::string line(pieces[0]);
  for (size_t i = 1; i < pieces.size(); ++i) {
    // Fields missing from the end print like null ones.
    const Field &field = i - 1 < fields.size() ? fields[i - 1] : Field();
    line += field ? *field : kNullText;
    line += pieces[i];
  }
  return line;
}

std::optional<DumpFields> readDumpRecord(std::string_view line, const char *format,
                                         const RecordCandidates &candidates) {
  size_t fieldCount = piecesOf(format).size() - 1;
  for (const DumpFields &candidate : candidates) {
    // A candidate counts only if it prints to exactly this line. That also tells a null field from
    // one whose text equals kNullText, which splitting reads as null.
    if (candidate.size() == fieldCount && printedRecord(format, candidate) == line) {
      return candidate;
    }
  }
  return splitAtLabels(line, format);
}

// Returns the list a record was added to, or -1 for a heading, an unreadable line or a line before
// the first heading.
int DumpReader::read(std::string_view line, const DumpHints &hints) {
  int heading = headingOf(line);
  if (heading >= 0) {
    current_ = heading;
  } else if (current_ == kWhiteListCount) {
    std::optional<DumpFields> fields =
        readDumpRecord(line, dump::kScaleFormat, candidatesAt(hints.scales, records.scales.size()));
    if (!fields) return -1;
    records.scales.push_back({(*fields)[0], {(*fields)[1], (*fields)[2], (*fields)[3]}, 0});
    return current_;
  } else if (current_ >= 0) {
    std::vector<ListEntry> &list = records.lists[current_];
    std::optional<DumpFields> fields =
        readDumpRecord(line, dump::kEntryFormat, candidatesAt(hints.lists[current_], list.size()));
    if (!fields) return -1;
    list.push_back({(*fields)[0].value_or(""), (*fields)[1], (*fields)[2], 0});
    return current_;
  }
  return -1;
}

DumpFields fieldsOf(const ListEntry &entry) {
  return {entry.package, entry.activity, entry.version};
}

DumpFields fieldsOf(const ScaleRecord &record) {
  return {record.activity, record.scales[0], record.scales[1], record.scales[2]};
}

void DumpLines::add(std::string_view line) {
  // NUL ends each stored line, so text from an embedded NUL onwards is cut to keep one terminator
  // per counted line.
  bytes_.append(line.substr(0, line.find('\0')));
  bytes_.push_back('\0');
  ++count_;
}

}  // namespace zangt::tool
