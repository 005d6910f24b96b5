// The float the tool hands the library as the host's, so that it can tell whether the library
// wrote it; the scale types themselves are the schema's.
#pragma once

#include <stdint.h>
#include <string.h>

namespace zangt::tool {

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
