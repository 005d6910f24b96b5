/*
 * Reads and writes system properties by name, and parses the NAME=VALUE settings of --set into a
 * map. Parsing does not touch the property store; errors come back as text, which takeSetOption()
 * prints.
 */
#include "probe/device_properties.h"

#include <stdio.h>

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
  // Without "=" find() gives npos and the name is the whole text, so the test below must come
  // before `equals` is used again.
  std::string name = text.substr(0, equals);
  if (equals == std::string::npos || name.empty())
    return "'" + printable(text) + "' is not NAME=VALUE";
  std::vector<std::string> names(std::begin(kPropertiesRead), std::end(kPropertiesRead));
  if (std::find(names.begin(), names.end(), name) == names.end())
    return "'" + printable(name) + "' is not a property the library reads" +
           didYouMean(name, names);
  // Splits at the first "=", so "a=b=c" would give value "b=c". A repeated name replaces its
  // earlier value.
  values[name] = text.substr(equals + 1);
  return "";
}

bool takeSetOption(const char *command, const char *argument,
                   std::map<std::string, std::string> &values) {
  std::string error = takePropertySetting(argument, values);
  if (!error.empty()) fprintf(stderr, "%s: --set: %s\n", command, error.c_str());
  return error.empty();
}

// Fails in one case, --set without --device.
bool setHasDevice(const char *command, bool set, bool device) {
  if (set && !device)
    fprintf(stderr, "%s: --set gives a device's properties: it needs --device\n", command);
  return !set || device;
}

}  // namespace zangt::tool
