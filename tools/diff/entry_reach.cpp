/*
 * Tests an entry by building a sample string, splitting it as the library would, and requiring the
 * same fields back.
 */
#include "diff/entry_reach.h"

#include "catalog/catalog_schema.h"
#include "cli/sent_strings.h"
#include "common/flattened.h"

namespace zangt::tool {

bool reachable(WhiteListId list, const std::string &package, const EntryKey &key,
               std::string &flattened) {
  // Nor do names and version codes the system process never sends, which check warns of.
  if (!packageNameFault(package).empty() || (key.activity && !activityNameSent(*key.activity)) ||
      (key.version && !versionCodeSent(*key.version)))
    return false;
  // Counts the package too, so field k of the string is fields[k - 1].
  const int required = static_cast<int>(schema::kLists[list].required);
  const std::string *fields[] = {key.activity, key.version};
  flattened = package;
  for (int k = 1; k < required; ++k) {
    flattened += '/';
    // "x" fills a field that accepts anything, keeping the token count right: com.a, any activity
    // and version 7 give "com.a/x/7".
    flattened += fields[k - 1] ? *fields[k - 1] : "x";
  }
  FlattenedCopy copy;
  FlattenedTokens tokens = splitFlattened(flattened.c_str(), copy);
  if (tokenCount(tokens) != required || package != tokens.package) return false;
  const char *got[] = {tokens.activity, tokens.version};
  for (int k = 1; k < required; ++k) {
    if (fields[k - 1] && *fields[k - 1] != got[k - 1]) return false;
  }
  return true;
}

}  // namespace zangt::tool
