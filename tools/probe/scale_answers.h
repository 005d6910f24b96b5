// What the system process gets for a string's animation scales, and where a -1 came from; the
// float the tool hands the library as that process's, so that it can tell whether the library
// wrote it. The scale types themselves are the schema's.
#pragma once

#include <stdint.h>
#include <string.h>

#include "catalog/catalog_schema.h"
#include "probe/library_lists.h"
#include "probe/loaded_library.h"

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

// Asks animationScalesCheck for each type with untouchedScale() in the float; `scales` holds
// what the library left there. Returns whether it wrote any of them.
bool askScales(Library &library, const char *flattened, float (&scales)[schema::kScaleTypeCount]);

// The library answers -1 both when no record gives a scale and when the catalog writes -1, and
// the system process cannot tell them apart; the tool can, from the records the library holds:
// whether some scale record names the activity of `flattened` and has a value for scale `type`.
// Then the library's answer is a catalog value, -1 included.
bool catalogGivesScale(const LibraryCatalog &catalog, const char *flattened, int type);

}  // namespace zangt::tool
