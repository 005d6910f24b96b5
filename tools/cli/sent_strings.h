// What the system process can send as the fields of its string: the rules check warns by and diff
// counts an entry without effect by, written once.
#pragma once

#include <string>
#include <string_view>

namespace zangt::tool {

// Why `value` is no package's name, which is one or more segments of ASCII letters, digits and
// '_', each starting with a letter, joined by '.'; "" when it is one.
std::string packageNameFault(std::string_view value);

// The largest version code the system process sends: a version code is a 64-bit signed number.
constexpr std::string_view kLongestVersion = "9223372036854775807";

// Whether the system process ever sends `value` as a version code: a non-negative decimal in its
// shortest form ("3101", never "03101") that fits a 64-bit signed number.
bool versionCodeSent(std::string_view value);

// Whether the system process ever sends `value` as an activity's class name: well-formed UTF-8 with
// nothing a reader cannot see in it, and not a name relative to its package (".Main").
bool activityNameSent(std::string_view value);

}  // namespace zangt::tool
