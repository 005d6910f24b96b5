// Reading the files a user names: regular files only, opened so that nothing standing at the
// path (a FIFO, a device) can block the tool, and sized without passing through an int.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <string>

namespace zangt::tool {

// Reads the regular file at `path` whole into `content` (an empty file gives ""). On failure
// `error` says why in a user's words: "no such file", "a directory, not a file", "a FIFO, not a
// regular file", "permission denied", ...
bool readRegularFile(const std::string &path, std::string &content, std::string &error);

// Reads `fd` (a pipe, standard input) to its end into `content`; fails past `limit` bytes.
bool readStream(int fd, size_t limit, std::string &content, std::string &error);

// What a file of type `mode` is, for a user: "a directory, not a file", "a FIFO (named pipe),
// not a regular file", ...
const char *notRegularReason(mode_t mode);

}  // namespace zangt::tool
