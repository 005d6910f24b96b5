/*
 * Suggests a known word for a mistyped one: didYouMean wraps the result of closest, which ranks
 * the candidates by editDistance.
 */
#include "cli/suggestions.h"

#include <ctype.h>

#include <algorithm>

namespace zangt::tool {

size_t editDistance(const std::string &a, const std::string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // One row serves the whole table, so the value up and to the left is saved here before it is
    // overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      bool same = tolower(static_cast<unsigned char>(a[i - 1])) ==
                  tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string closest(const std::string &word, const std::vector<std::string> &candidates) {
  std::string best;
  // An exclusive bound, so two edits at most. The length test below is stricter for short words:
  // "diff" allows one edit, since 2 * 2 < 4 fails, while "check" allows two.
  size_t bestDistance = 3;
  for (const std::string &candidate : candidates) {
    if (candidate == word) continue;
    size_t distance = editDistance(word, candidate);
    // Short words are two edits away from too much.
    if (distance < bestDistance && distance * 2 < candidate.size()) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

std::string didYouMean(const std::string &word, const std::vector<std::string> &candidates) {
  std::string match = closest(word, candidates);
  return match.empty() ? "" : " (did you mean '" + match + "'?)";
}

}  // namespace zangt::tool
