#include "probe/device_properties.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "cli/output.h"
#include "cli/suggestions.h"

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

std::string takePropertySetting(const std::string &text,
                                std::map<std::string, std::string> &values) {
  size_t equals = text.find('=');
  std::string name = text.substr(0, equals);
  if (equals == std::string::npos || name.empty())
    return "'" + printable(text) + "' is not NAME=VALUE";
  std::vector<std::string> names(std::begin(kPropertiesRead), std::end(kPropertiesRead));
  if (std::find(names.begin(), names.end(), name) == names.end())
    return "'" + printable(name) + "' is not a property the library reads" +
           didYouMean(name, names);
  values[name] = text.substr(equals + 1);
  return "";
}

}  // namespace zangt::tool
