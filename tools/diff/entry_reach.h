// Whether some string the system process sends can match a list entry's compared fields.
#pragma once

#include <string>

#include "probe/library_lists.h"

namespace zangt::tool {

// An entry's compared fields, pointing into its record: null for any or not compared. Nothing
// is copied until a change is found.
struct EntryKey {
  const std::string *activity = nullptr, *version = nullptr;
};

// Can some string the system process sends match the entry? The shortest string it could match,
// split as the library splits the system process's strings, must give back the entry's own fields:
// an empty field, a "/" inside one or text past what the system process's copy holds never comes
// back. `flattened` is scratch, kept by the caller so that a call allocates nothing.
bool reachable(WhiteListId list, const std::string &package, const EntryKey &key,
               std::string &flattened);

}  // namespace zangt::tool
