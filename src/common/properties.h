// System properties, with libcutils' signatures: libcutils provides them on Android and
// host/ on Linux. Declared here so that no platform header is needed to build.
#pragma once

#define PROPERTY_VALUE_MAX 92

extern "C" {
// Returns the length of the value, never greater than PROPERTY_VALUE_MAX - 1; `value` is
// always NUL-terminated. An unset or empty property gives `default_value`, or "" when null.
__attribute__((visibility("default"))) int property_get(const char *key, char *value,
                                                        const char *default_value);
// 0 on success, negative on failure.
__attribute__((visibility("default"))) int property_set(const char *key, const char *value);
}

namespace zangt {

// The system properties the library reads: the first three at init, the others at each call
// that needs them.
constexpr const char kDebugLogProperty[] = "persist.debug.gtlogs_enable";
constexpr const char kGamedModeProperty[] = "debug.enable.gamed";
constexpr const char kPerfLockLibraryProperty[] = "ro.vendor.extension_library";
constexpr const char kGameProfileProperty[] = "sys.games.gt.prof";
constexpr const char kColocateProperty[] = "sched.colocate.enable";
constexpr const char *const kPropertiesRead[] = {kDebugLogProperty, kGamedModeProperty,
                                                 kPerfLockLibraryProperty, kGameProfileProperty,
                                                 kColocateProperty};

}  // namespace zangt
