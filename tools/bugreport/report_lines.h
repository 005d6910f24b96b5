// A text's lines from the chunks it arrives in, in bounded memory: a line longer than
// kMaxLineBytes is cut there, and only what it keeps is held.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace zangt::tool {

// Longer lines are cut there, and said to be.
constexpr size_t kMaxLineBytes = 64 * 1024;
// The most bytes of text read from one file or zip entry: a bug report's text runs to a few
// hundred MB; this bounds the time a text of lines the reader skips can take.
constexpr uint64_t kMaxReportBytes = uint64_t{1} << 30;

class LineSplitter {
 public:
  // Calls take(line, cut) for each line `bytes` ends, without its '\n', while more() holds.
  template <typename Take, typename More>
  void feed(std::string_view bytes, Take take, More more) {
    while (!bytes.empty() && more()) {
      size_t newline = bytes.find('\n');
      std::string_view part = bytes.substr(0, newline);
      if (pending_.empty() && !pendingCut_ && newline != std::string_view::npos) {
        // The common case, without a copy.
        take(part.substr(0, kMaxLineBytes), part.size() > kMaxLineBytes);
      } else {
        size_t room = kMaxLineBytes - pending_.size();
        pendingCut_ = pendingCut_ || part.size() > room;
        pending_.append(part.substr(0, room));
        if (newline != std::string_view::npos) {
          take(std::string_view(pending_), pendingCut_);
          pending_.clear();
          pendingCut_ = false;
        }
      }
      if (newline == std::string_view::npos) break;
      bytes.remove_prefix(newline + 1);
    }
  }

  // The last line, when the text does not end with a '\n'.
  template <typename Take>
  void finish(Take take) {
    if (!pending_.empty() || pendingCut_) take(std::string_view(pending_), pendingCut_);
    pending_.clear();
    pendingCut_ = false;
  }

 private:
  std::string pending_;
  bool pendingCut_ = false;
};

}  // namespace zangt::tool
