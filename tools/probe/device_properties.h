// The system properties the library reads, set in the build machine's store as init and the
// vendor set them on a device.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "common/properties.h"

namespace zangt::tool {

void setProperty(const std::string &key, const std::string &value);
void unsetProperty(const std::string &key);
// The value the library would read; "" when unset.
std::string getProperty(const std::string &key);

// A device's values of the properties that decide what the library does (all it reads but the
// debug-log switch): each name of kDecidingProperties, with its value or nullopt for unset.
using DeviceProperties = std::map<std::string, std::optional<std::string>>;
constexpr const char *const kDecidingProperties[] = {kGamedModeProperty, kPerfLockLibraryProperty,
                                                     kGameProfileProperty, kColocateProperty};

// A command line's "NAME=VALUE" for a property the library reads, into `values` (an empty
// VALUE: unset); "" when taken, else why not.
std::string takePropertySetting(const std::string &text,
                                std::map<std::string, std::string> &values);
// The same for a command's --set: false, said on stderr as "COMMAND: --set: WHY", when not taken.
bool takeSetOption(const char *command, const char *argument,
                   std::map<std::string, std::string> &values);
// --set gives a device's properties: false, said on stderr, when it is given without --device.
bool setHasDevice(const char *command, bool set, bool device);

}  // namespace zangt::tool
