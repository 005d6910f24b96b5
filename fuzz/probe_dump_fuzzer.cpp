// The dump reader on any bytes, with no library loaded. The input, cut at NUL bytes, is both a
// dump's lines and the fields of one record. Checked: a line read back prints as itself, and
// a record printed and read with itself as the candidate comes back field for field.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "catalog/catalog_dump.h"
#include "probe/library_dump.h"

using namespace zangt;
using namespace zangt::tool;

namespace {

void check(bool holds) {
  if (!holds) abort();
}

void readsBackAsPrinted(const std::string &line, const char *format) {
  std::optional<DumpFields> fields = readDumpRecord(line, format);
  if (fields) check(printedRecord(format, *fields) == line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  DumpReader reader;
  for (const std::string &line : parts) reader.read(line);
  for (const std::string &line : parts) {
    readsBackAsPrinted(line, dump::kEntryFormat);
    readsBackAsPrinted(line, dump::kScaleFormat);
  }
  // A part of one byte 0x01 stands for a null field.
  for (const char *format : {dump::kEntryFormat, dump::kScaleFormat}) {
    size_t count = format == dump::kEntryFormat ? dump::kEntryFields : dump::kScaleFields;
    DumpFields fields;
    for (size_t i = 0; i < count; ++i) {
      const std::string &part = i < parts.size() ? parts[i] : parts[0];
      fields.push_back(part == "\x01" ? Field() : Field(part));
    }
    std::string line = printedRecord(format, fields);
    check(readDumpRecord(line, format, {fields}) == fields);
    readsBackAsPrinted(line, format);
  }
  return 0;
}
