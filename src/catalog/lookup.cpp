/*
 * Decides whether a flattened string names an entry of one catalog list. The string is split in a
 * local copy, its token count is checked against what the list requires, and only then are the
 * records compared, in order, up to the first match. The catalog is only read, and nothing is kept
 * between calls.
 */
#include <stdint.h>
#include <string.h>

#include "catalog/catalog.h"
#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "common/flattened.h"
#include "common/log.h"

using namespace zangt;

namespace {

// Neither side may be null, since strcmp reads both; isWhiteListed turns away strings with too few
// tokens before it compares a record.
bool equals(const xmlChar *field, const char *token) {
  return strcmp(reinterpret_cast<const char *>(field), token) == 0;
}

const char *text(const xmlChar *field) { return reinterpret_cast<const char *>(field); }

// The package must equal; the empty placeholder equals no token.
bool matches(const GameInfo &record, const FlattenedTokens &tokens) {
  return equals(record.PackageName, tokens.package) &&
         schema::fieldMatches(text(record.ActivityName), tokens.activity) &&
         schema::fieldMatches(text(record.VersionCode), tokens.version);
}

}  // namespace

bool isWhiteListed(const char *flattened, WhiteListId list) {
  FlattenedCopy copy;
  FlattenedTokens tokens = splitFlattened(flattened, copy);
  logAt(kLogDebug, "flattenedString: PackageName %s ActivityName %s VersionCode %s", tokens.package,
        tokens.activity, tokens.version);

  bool supported = static_cast<uint32_t>(list) < kWhiteListCount;
  // An unsupported id asks for Tokens::All, which keeps the kLists lookup in range and reports
  // missing tokens ahead of the unsupported id.
  schema::Tokens required = supported ? schema::kLists[list].required : schema::Tokens::All;
  if (tokenCount(tokens) < static_cast<int>(required)) {
    logAt(kLogDebug, required == schema::Tokens::Package
                         ? "packagename is NULL. Not whitelisted"
                         : "One of the incoming attributes is NULL. Not whitelisted");
    return false;
  }
  if (!supported) {
    logAt(kLogDebug, "Unsupported whitelist %d", list);
    return false;
  }

  for (const GameInfo &record : catalogList(list)) {
    if (matches(record, tokens)) {
      logAt(kLogDebug, "Activity %s whitelisted for %s", tokens.activity,
            schema::kLists[list].name);
      return true;
    }
  }
  logAt(kLogDebug, "Activity %s not whitelisted for %s", tokens.activity,
        schema::kLists[list].name);
  return false;
}
