#include "probe/device_properties.h"

namespace zangt::tool {

void setProperty(const std::string &key, const std::string &value) {
  property_set(key.c_str(), value.c_str());
}

// The host store treats an empty value as unset.
void unsetProperty(const std::string &key) { property_set(key.c_str(), ""); }

std::string getProperty(const std::string &key) {
  char value[PROPERTY_VALUE_MAX];
  property_get(key.c_str(), value, nullptr);
  return value;
}

}  // namespace zangt::tool
