// The system process's flattened string: package, activity and version code joined by "/".
#pragma once

#include <stddef.h>

namespace zangt {

// Every reader splits a private copy held in a buffer of the call.
constexpr size_t kFlattenedCopySize = 1024;
using FlattenedCopy = char[kFlattenedCopySize];

// The first three tokens of a split copy; null where the copy holds fewer. Tokens point into
// the copy and are never empty.
struct FlattenedTokens {
  const char *package = nullptr;
  const char *activity = nullptr;
  const char *version = nullptr;
};

// Copies at most 1023 bytes of `flattened` (null reads as empty) into `copy` and splits it on
// "/" with strtok_r; further tokens are ignored. Never reads past byte 1023 of the system process's
// text.
FlattenedTokens splitFlattened(const char *flattened, FlattenedCopy &copy);

// How many of the three tokens the copy holds; tokens come in order, so 0 to 3.
inline int tokenCount(const FlattenedTokens &tokens) {
  return tokens.version ? 3 : tokens.activity ? 2 : tokens.package ? 1 : 0;
}

}  // namespace zangt
