/*
 * Asks once per scale type, planting the untouched marker before each call so that a float the
 * library wrote can be told apart.
 */
#include "probe/host_scales.h"

#include "probe/scale_types.h"

namespace zangt::tool {

bool askHostScales(Library &library, const char *flattened,
                   float (&scales)[schema::kScaleTypeCount]) {
  bool written = false;
  for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type) {
    scales[type] = untouchedScale();
    library.animationScalesCheck(flattened, type, &scales[type]);
    written |= !isUntouched(scales[type]);
  }
  return written;
}

}  // namespace zangt::tool
