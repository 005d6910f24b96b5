// replay --trace FILE: the trace is written to a temporary file beside FILE and renamed over it
// only once complete, so a session that fails leaves an earlier trace as it was.
#pragma once

#include <stdio.h>

#include <string>

namespace zangt::tool {

class TraceFile {
 public:
  TraceFile() = default;
  TraceFile(const TraceFile &) = delete;
  TraceFile &operator=(const TraceFile &) = delete;
  // Removes the temporary file unless commit() renamed it.
  ~TraceFile();

  // Checks that `path` can be written and makes the temporary file beside it; false with
  // strerror's text in `error`.
  bool open(const std::string &path, std::string &error);
  bool isOpen() const { return file_ != nullptr; }
  // Writes `document` and renames the temporary over the path; false with `error`.
  bool commit(const std::string &document, std::string &error);

 private:
  void discard();
  std::string path_, temporary_;
  FILE *file_ = nullptr;
  int slot_ = -1;  // its place in the list a signal removes
};

}  // namespace zangt::tool
