#include "check/findings.h"

#include <algorithm>

namespace zangt::tool {

void Report::push(Finding finding) {
  counts.count(finding);
  // Before the new one is added: a rule may amend the finding it made last.
  if (items.size() >= thinAt_) thin();
  items.push_back(std::move(finding));
}

void Report::thin() {
  std::stable_sort(items.begin(), items.end(), beforeInLines);
  size_t kept[kFindingKindCount] = {};
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const Finding &f) {
                               return kept[static_cast<size_t>(f.kind)]++ >= kKeptPerKind &&
                                      !(keepEveryFix && f.fix);
                             }),
              items.end());
  items.shrink_to_fit();
  thinAt_ = std::max(kThinAt, 2 * items.size());
}

}  // namespace zangt::tool
