// Reading the files a user names: regular files only, opened so that nothing standing at the
// path (a FIFO, a device) can block the tool, and sized without passing through an int.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace zangt::tool {

// Reads the regular file at `path` whole into `content` (an empty file gives ""). On failure
// `error` says why in a user's words: "no such file", "a directory, not a file", "a FIFO, not a
// regular file", "permission denied", ...
bool readRegularFile(const std::string &path, std::string &content, std::string &error);

// A regular file mapped read-only: its bytes without a copy in memory, whatever its size.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;
  std::string_view text() const { return {static_cast<const char *>(data_), size_}; }
  // Maps the regular file at `path`; on failure `error` says why, as readRegularFile does.
  bool map(const std::string &path, std::string &error);

 private:
  void *data_ = nullptr;
  size_t size_ = 0;
};

// What a file of type `mode` is, for a user: "a directory, not a file", "a FIFO (named pipe),
// not a regular file", ...
const char *notRegularReason(mode_t mode);

}  // namespace zangt::tool
