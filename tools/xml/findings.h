// What zan-gt check says about a catalog: findings with a place, a severity and a kind.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zangt::tool {

enum class Severity { Error, Warning, Note };

// Where a finding stands in the file; column 0 when only the line is known.
struct Place {
  long line = 1;
  long column = 0;
};

struct Finding {
  Place place;
  Severity severity;
  std::string message;
  // What the finding is one of, as a plural for the line that caps a long run of them
  // ("duplicates"): the report prints at most a few of each kind.
  std::string kind;
};

// A name as findings quote it: 'name'.
inline std::string quoted(const std::string &text) { return "'" + text + "'"; }

// Findings in the order they were made.
struct Report {
  std::vector<Finding> items;
  void add(Place place, Severity severity, std::string message, std::string kind) {
    items.push_back({place, severity, std::move(message), std::move(kind)});
  }
  size_t count(Severity severity) const {
    return static_cast<size_t>(std::count_if(
        items.begin(), items.end(), [&](const Finding &f) { return f.severity == severity; }));
  }
};

}  // namespace zangt::tool
