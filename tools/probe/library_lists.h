// A catalog as the loaded library holds it: the five lists and the animation-scale records,
// read back from the library's own dumps, with the line of each entry in its file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_schema.h"
#include "probe/library_dump.h"
#include "probe/library_verdict.h"
#include "probe/loaded_library.h"
#include "probe/refusal.h"
#include "zan_gt.h"

namespace zangt::tool {

// An element under the root that holds entries but is no list (a misspelt list name): the
// library loads none of them.
struct UnreadList {
  std::string name;  // as written
  long line = 0;
  size_t entries = 0;
};

// An entry written in a list that the parser's repair puts inside another element: the library
// does not load it.
struct SwallowedEntry {
  std::string package;
  int list;  // the list it is written in
  long line;
  std::string inside;  // the element it falls inside, as written
  long insideLine;
  int within;  // the list that element stands in
  long withinLine;
};

// Where the parser stopped part-way, and how many entries the library drops with the rest.
struct DroppedTail {
  long line = 0;
  std::string cause;  // as stopCause says it
  size_t entries = 0;
};

struct LibraryCatalog {
  bool accepted = false;
  Refusal refusal;  // why the library refused the file
  std::vector<ListEntry> lists[kWhiteListCount];
  std::vector<ScaleRecord> scales;
  std::vector<UnreadList> unread;         // by the tool's own reading, of an accepted file
  std::optional<DroppedTail> dropped;     // the same
  std::vector<SwallowedEntry> swallowed;  // the same
};

// Has the library load `content` as the catalog of a temporary device root, with debug logging
// on, and reads its lists back through printWhiteListedApps and printAnimScalesApps.
LibraryCatalog loadThroughLibrary(Library &library, const std::string &content);

// The lists as the library holds them after the load that `verdict` reports, read from its
// dumps (asked for with dump): `content`, the bytes the library loaded, tells each record's
// fields where the text is ambiguous (a value "NULL", a value holding a label), and gives each
// entry its line.
LibraryCatalog readLibraryCatalog(const Verdict &verdict, std::string_view content);

// How many records each list holds, and how many scale records, from the same dumps: a count
// needs no field read exactly.
struct HeldCounts {
  size_t lists[kWhiteListCount] = {};
  size_t scales = 0;
};
HeldCounts countLibraryRecords(const Verdict &verdict);

// A record's ActivityName or VersionCode against a token the system process sends (null: not
// sent), by the library's rule: a null field matches anything.
bool fieldMatches(const Field &field, const char *token);

}  // namespace zangt::tool
