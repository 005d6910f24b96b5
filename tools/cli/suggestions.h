// "Did you mean": the closest known word to a misspelt one.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace zangt::tool {

// Levenshtein distance, case folded; a suggestion is at most two edits away.
size_t editDistance(const std::string &a, const std::string &b);
// The closest candidate within reach, or "".
std::string closest(const std::string &word, const std::vector<std::string> &candidates);
// " (did you mean 'WORD'?)" for the closest candidate, or "".
std::string didYouMean(const std::string &word, const std::vector<std::string> &candidates);

}  // namespace zangt::tool
