// The system properties the library reads, set in the build machine's store as init and the
// vendor set them on a device.
#pragma once

#include <string>

#include "common/properties.h"

namespace zangt::tool {

void setProperty(const std::string &key, const std::string &value);
void unsetProperty(const std::string &key);
// The value the library would read; "" when unset.
std::string getProperty(const std::string &key);

}  // namespace zangt::tool
