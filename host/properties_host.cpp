// The Linux host has no property service: this library serves property_get and property_set
// from android-base's in-process host store, with libcutils' semantics.
#include <string.h>

#include <string>

#include <android-base/properties.h>

#include "common/properties.h"

extern "C" int property_get(const char *key, char *value, const char *default_value) {
  std::string stored = key ? android::base::GetProperty(key, "") : std::string();
  const char *source = stored.empty() && default_value ? default_value : stored.c_str();
  size_t length = strnlen(source, PROPERTY_VALUE_MAX - 1);
  memcpy(value, source, length);
  value[length] = '\0';
  return static_cast<int>(length);
}

extern "C" int property_set(const char *key, const char *value) {
  if (!key || !value || strlen(value) >= PROPERTY_VALUE_MAX) return -1;
  return android::base::SetProperty(key, value) ? 0 : -1;
}
