// The bytes become two catalogs as the library holds them, one record a line: the first byte
// picks the catalog (bit 0) and the list (the rest, modulo 6: the five lists, then a scale
// record), the rest is the fields split on "|", "~" for a null one. diff compares them both
// ways and with themselves, and writes both formats.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

#include "diff/catalog_diff.h"
#include "diff/diff_output.h"

using namespace zangt::tool;

namespace {

std::vector<Field> fieldsOf(std::string_view text) {
  std::vector<Field> fields;
  for (size_t start = 0;;) {
    size_t end = text.find('|', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    fields.push_back(piece == "~" ? Field() : Field(std::string(piece)));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

void addRecord(LibraryCatalog (&catalogs)[2], std::string_view line, long number) {
  if (line.empty()) return;
  auto selector = static_cast<unsigned char>(line[0]);
  LibraryCatalog &catalog = catalogs[selector & 1];
  int kind = (selector >> 1) % (kWhiteListCount + 1);
  std::vector<Field> f = fieldsOf(line.substr(1));
  f.resize(4);
  if (kind == kWhiteListCount) {
    catalog.scales.push_back({f[0], {f[1], f[2], f[3]}, number});
  } else {
    catalog.lists[kind].push_back({f[0].value_or(""), f[1], f[2], number});
  }
}

// Every change one way is the reverse change the other way.
void checkSymmetry(const CatalogDiff &forth, const CatalogDiff &back) {
  DiffCounts a = countChanges(forth), b = countChanges(back);
  if (a.apps != b.apps || a.scales != b.scales) __builtin_trap();
  for (int list = 0; list < kWhiteListCount; ++list) {
    if (a.lists[list][0] != b.lists[list][1] || a.lists[list][2] != b.lists[list][2])
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FILE *sink = fopen("/dev/null", "w");
  LibraryCatalog catalogs[2];
  catalogs[0].accepted = catalogs[1].accepted = true;
  std::string_view text(reinterpret_cast<const char *>(data), size);
  long number = 1;
  for (size_t start = 0; start <= text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    addRecord(catalogs, text.substr(start, end - start), number);
    start = end + 1;
  }
  CatalogDiff forth = diffCatalogs(catalogs[0], catalogs[1]);
  CatalogDiff back = diffCatalogs(catalogs[1], catalogs[0]);
  // Nothing changes against itself.
  if (callerSeesChange(diffCatalogs(catalogs[0], catalogs[0]))) __builtin_trap();
  checkSymmetry(forth, back);
  const std::string files[2] = {"old.xml", "new.xml"};
  for (bool all : {false, true}) {
    printDiffText({forth, catalogs, files, all}, sink);
    printDiffJson({forth, catalogs, files, all}, sink);
  }
  return 0;
}
