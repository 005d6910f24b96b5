// What reading a file and rewriting one share: the opening of a regular file, its whole read
// and an open's error in a user's words. Inside cli/ only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace zangt::tool {

// An open's errno in a user's words: "no such file", "permission denied", ...
std::string openError(int error);
// The descriptor of the regular file `path` names in `folder`, or -1 with `error` set.
int openRegular(int folder, const std::string &path, int flags, struct stat &info,
                std::string &error);
// Reads the open regular file `fd` from its start, `size` bytes when it was opened.
bool readAll(int fd, off_t size, std::string &content, std::string &error);

}  // namespace zangt::tool
