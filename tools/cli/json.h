// JSON as every command writes it: two-space indents, and only ASCII in the text, so that
// control characters and bytes that are not UTF-8 in a catalog's values can never break the
// document or a line of it.
#pragma once

#include <string>

#include <json/value.h>

namespace zangt::tool {

std::string jsonText(const Json::Value &value);

}  // namespace zangt::tool
