/*
 * Splits a host string into its first three tokens inside the caller's buffer, so the tokens live
 * only as long as that buffer.
 */
#include "common/flattened.h"

#include <string.h>

namespace zangt {

FlattenedTokens splitFlattened(const char *flattened, FlattenedCopy &copy) {
  size_t length = flattened ? strnlen(flattened, kFlattenedCopySize - 1) : 0;
  memcpy(copy, flattened ? flattened : "", length);
  copy[length] = '\0';

  FlattenedTokens tokens;
  char *position = nullptr;
  // strtok_r skips runs of "/", so "a//7" gives package "a" and activity "7".
  tokens.package = strtok_r(copy, "/", &position);
  if (tokens.package) tokens.activity = strtok_r(nullptr, "/", &position);
  if (tokens.activity) tokens.version = strtok_r(nullptr, "/", &position);
  return tokens;
}

}  // namespace zangt
