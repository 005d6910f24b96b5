// A device's events log from a file: a capture or a bug report's text as it is, or a bug
// report zip's main text entry, streamed (a bug report's text runs to hundreds of megabytes).
#pragma once

#include <string>

#include "replay/events/event_log.h"

namespace zangt::tool {

struct EventFile {
  // Empty when the file was read; else why not, in a user's words ("no such file", "a zip
  // without a main text entry (...)"). Either way nothing is played: exit status 2.
  std::string error;
  std::string entry;  // the zip entry read; "" for a text file
  EventLog log;
};

// A zip is told by its first bytes, whatever the file's name. Its main text entry is the one
// main_entry.txt names, else the largest top-level bugreport*.txt.
EventFile readEventFile(const std::string &path, const EventLogOptions &options = {});

}  // namespace zangt::tool
