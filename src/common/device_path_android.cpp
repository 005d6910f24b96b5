// Android builds: the fixed paths are the device's own.
#include "common/device_path.h"

namespace zangt {

const char *deviceRoot() { return ""; }

}  // namespace zangt
