// The host's animation-scale types 0, 1, 2 by the names the tool reads and prints, and the
// float the tool hands the library as the host's.
#pragma once

#include <stdint.h>
#include <string.h>

#include "catalog/catalog_schema.h"

namespace zangt::tool {

constexpr const char *const kScaleTypeNames[] = {"window", "transition", "animator"};
static_assert(sizeof kScaleTypeNames / sizeof kScaleTypeNames[0] == schema::kScaleTypeCount,
              "one name per scale type");

// A signalling NaN: strtof gives only quiet NaNs and the library writes nothing but its
// results and -1, so this pattern, compared bitwise, survives only when the float is untouched.
constexpr uint32_t kUntouchedScaleBits = 0x7fa5a5a5;

inline float untouchedScale() {
  float value;
  memcpy(&value, &kUntouchedScaleBits, sizeof value);
  return value;
}

inline bool isUntouched(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits == kUntouchedScaleBits;
}

}  // namespace zangt::tool
