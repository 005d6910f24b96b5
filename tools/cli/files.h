// Reading the files a user names: regular files only, opened so that nothing standing at the
// path (a FIFO, a device) can block the tool, sized without passing through an int, and never
// larger than one bound, whatever the command.
#pragma once

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace zangt::tool {

// The most the tool reads of any one file: a named file, standard input, a file in a --root
// tree. A real catalog holds tens of KB and a long script a few MB; 64 MiB is far above both,
// and keeps every command's memory bounded whatever stands at the path (a sparse file of
// gigabytes reads as gigabytes of zeros).
constexpr size_t kMaxFileBytes = size_t{64} << 20;
// The refusal of a larger file, as `error` says it.
extern const char kTooLargeError[];

// Opens the regular file at `path` for reading (a FIFO, a device or a folder there is refused,
// and opening never waits) and fills `info`; -1 with `error` said as readRegularFile says it.
int openRegularFile(const std::string &path, struct stat &info, std::string &error);

// Reads the regular file at `path` whole into `content` (an empty file gives ""). On failure
// `error` says why in a user's words: "no such file", "a directory, not a file", "a FIFO, not a
// regular file", "permission denied", kTooLargeError, ...
bool readRegularFile(const std::string &path, std::string &content, std::string &error);

// The same for the entry `name` of the folder open as `folder`, never through a symbolic link,
// and only when it is still the file `checked` describes (its device and inode): what was
// checked is what is read.
bool readRegularFileAt(int folder, const std::string &name, const struct stat &checked,
                       std::string &content, std::string &error);

// Reads `fd` (a pipe, standard input) to its end into `content`; fails past kMaxFileBytes.
bool readStream(int fd, std::string &content, std::string &error);

// What a file of type `mode` is, for a user: "a directory, not a file", "a FIFO (named pipe),
// not a regular file", ...
const char *notRegularReason(mode_t mode);

}  // namespace zangt::tool
