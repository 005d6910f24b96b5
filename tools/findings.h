// What zan-gt check says about a catalog: findings with a line and a severity.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zangt::tool {

enum class Severity { Error, Warning, Note };

struct Finding {
  long line;
  Severity severity;
  std::string message;
};

// A name as findings quote it: 'name'.
inline std::string quoted(const std::string &text) { return "'" + text + "'"; }

// Findings in the order they were made.
struct Report {
  std::vector<Finding> items;
  void add(long line, Severity severity, std::string message) {
    items.push_back({line, severity, std::move(message)});
  }
  size_t count(Severity severity) const {
    return static_cast<size_t>(std::count_if(
        items.begin(), items.end(), [&](const Finding &f) { return f.severity == severity; }));
  }
};

}  // namespace zangt::tool
