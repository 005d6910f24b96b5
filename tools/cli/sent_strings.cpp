#include "cli/sent_strings.h"

#include <ctype.h>
#include <stdio.h>

#include <algorithm>

#include "cli/output.h"
#include "cli/unicode.h"

namespace zangt::tool {

std::string packageNameFault(std::string_view value) {
  size_t segmentStart = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    const char c = i < value.size() ? value[i] : '.';
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '.') {
      if (i == segmentStart) return "it has an empty segment, a dot at an end or two together";
      segmentStart = i + 1;
    } else if (u >= 0x80) {
      const size_t length = utf8Length(value.substr(i));
      char code[16];
      if (!length) return "a byte is not UTF-8";
      snprintf(code, sizeof code, "U+%04X", codePoint(value.substr(i, length)));
      return "'" + std::string(value.substr(i, length)) + "' (" + code + ") is not ASCII";
    } else if (i == segmentStart && !isalpha(u)) {
      return "the segment " + quoted(std::string(value.substr(i, value.find('.', i) - i))) +
             " does not start with a letter";
    } else if (!isalnum(u) && c != '_') {
      return "'" + std::string(1, c) + "' is not a letter, a digit, '_' or '.'";
    }
  }
  return "";
}

bool versionCodeSent(std::string_view value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  if (value.size() > 1 && value.front() == '0') return false;
  return value.size() < kLongestVersion.size() ||
         (value.size() == kLongestVersion.size() && value <= kLongestVersion);
}

bool activityNameSent(std::string_view value) {
  if (value.empty() || value.front() == '.') return false;
  // Visible ASCII throughout, as nearly every name is: well-formed, and all of it seen.
  if (std::all_of(value.begin(), value.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
    return true;
  return wellFormedUtf8(value) && visibleForm(value) == value;
}

}  // namespace zangt::tool
