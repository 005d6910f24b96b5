// A bug report's text from a file: the text as it is, or a zip's main text entry, streamed in
// chunks (a bug report's text runs to hundreds of megabytes), whatever reads its lines.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>

namespace zangt::tool {

struct ReportFile {
  // Empty when the file was read; else why not, in a user's words ("no such file", "a zip
  // without a main text entry (...)").
  std::string error;
  std::string entry;  // the zip entry read; "" for a text file
};

// Takes the next chunk of the text; false once it will take no more, which ends the reading
// (no error: the reader says why it stopped).
using ChunkFeed = std::function<bool(std::string_view)>;

// A zip is told by its first bytes, whatever the file's name. Its main text entry is the one
// main_entry.txt names, else the largest top-level bugreport*.txt. A text of more than
// `maxBytes` is refused before any of it is fed, as more than the tool reads of `what` ("an
// events log").
ReportFile readReportFile(const std::string &path, uint64_t maxBytes, const char *what,
                          const ChunkFeed &feed);

// A bound as a user reads it: "1 GiB", "64 MiB", "1000 bytes".
std::string byteSize(uint64_t bytes);

}  // namespace zangt::tool
