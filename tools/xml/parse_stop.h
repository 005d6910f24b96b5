// A parse that stops part-way, as every command explains it: the cause, and the entries the
// library drops with the rest of the file.
#pragma once

#include <string>
#include <vector>

#include "xml/catalog_parse.h"

namespace zangt::tool {

// The parser's words for why it stopped, said as the limit or the byte that stopped it, the
// parser's own complaint quoted.
std::string stopCause(const std::string &message);

// The lines of the entries not whole before the stop (none when the parse did not stop).
std::vector<long> entriesDropped(const ParsedCatalog &parsed);

}  // namespace zangt::tool
