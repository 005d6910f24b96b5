// replay --trace FILE: where the trace goes. A regular file, or a path where nothing stands, is
// written to a temporary file beside it and renamed over it only once complete, so a session
// that fails leaves an earlier trace as it was. Anything else (a device, a FIFO) is written in
// place, as any tool writing a named file does, and so is a symbolic link: written through, it
// stays a link. "-" is standard output.
#pragma once

#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "cli/files.h"
#include "cli/rewritten_files.h"
#include "probe/root_removal.h"

namespace zangt::tool {

class TraceFile {
 public:
  TraceFile() = default;
  TraceFile(const TraceFile &) = delete;
  TraceFile &operator=(const TraceFile &) = delete;
  // Removes the temporary file unless commit() renamed it.
  ~TraceFile();

  // Checks that `path` can be written and opens where the trace goes; false with strerror's
  // text (or the reason) in `error`.
  bool open(const std::string &path, std::string &error);
  bool isOpen() const { return file_ != nullptr; }
  // Whether the trace goes to standard output, which then carries nothing else.
  bool toStandardOutput() const { return file_ == stdout; }
  // Where the trace's text is written as it is made.
  FILE *stream() const { return file_; }
  // Flushes what was written and, through a temporary file, renames it over the path; false
  // with `error` when any of it could not be written.
  bool commit(std::string &error);

 private:
  bool openInPlace(const std::string &path, int flags, std::string &error);
  void discard();
  ReplacementFile replacement_{{listForRemoval, unlistForRemoval}};
  FILE *file_ = nullptr;  // the replacement's stream, one opened in place, or stdout
};

}  // namespace zangt::tool
