// JSON as every command writes it: two-space indents, and only ASCII in the text, so that
// control characters and bytes that are not UTF-8 in a catalog's values can never break the
// document or a line of it.
#pragma once

#include <string>

#include <json/value.h>

namespace zangt::tool {

std::string jsonText(const Json::Value &value);
// The same on one line, without a newline: one object per line for scripts (JSON lines).
std::string jsonLine(const Json::Value &value);

}  // namespace zangt::tool
