// A set that scans while small and hashes once large, and its form for texts held elsewhere.
#pragma once

#include <stddef.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zangt::tool {

inline size_t hashField(const std::string *field) {
  return field ? std::hash<std::string_view>()(*field) : 0x9e3779b9u;
}
struct ViewHash {
  size_t operator()(const std::string *text) const { return hashField(text); }
};
struct ViewEqual {
  bool operator()(const std::string *a, const std::string *b) const { return *a == *b; }
};

// A set that scans a short list and hashes a long one: most apps have an entry or two in a
// list, and a set of their own for each would cost more than the comparison.
template <typename T, typename Hash, typename Equal>
class SmallSet {
 public:
  bool contains(const T &item) const {
    if (hashed_) return hashed_->count(item) != 0;
    for (const T &held : items_) {
      if (Equal()(held, item)) return true;
    }
    return false;
  }
  // Whether `item` was not held before.
  bool insert(const T &item) {
    if (hashed_) return hashed_->insert(item).second;
    if (contains(item)) return false;
    items_.push_back(item);
    if (items_.size() > kScanned) hashed_.emplace(items_.begin(), items_.end());
    return true;
  }
  // Empties the set for at most `expected` items: hashed from the start when they are many.
  void clear(size_t expected) {
    items_.clear();
    hashed_.reset();
    if (expected <= kScanned) return;
    hashed_.emplace();
    hashed_->reserve(expected);
  }

 private:
  static constexpr size_t kScanned = 16;
  std::vector<T> items_;
  std::optional<std::unordered_set<T, Hash, Equal>> hashed_;
};
using TextSet = SmallSet<const std::string *, ViewHash, ViewEqual>;

}  // namespace zangt::tool
