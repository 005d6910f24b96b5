// Host builds: fixed device paths live under $ZAN_GT_ROOT when it is set.
#include <stdlib.h>

#include "common/device_path.h"

namespace zangt {

const char *deviceRoot() {
  const char *root = getenv("ZAN_GT_ROOT");
  return root ? root : "";
}

}  // namespace zangt
