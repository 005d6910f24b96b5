// The tool's temporary device root: filled from a --root folder so that the library's writes
// stay inside it and nothing in it can block the library. It is removed at the end, and on a
// signal by probe/root_removal.h, as every temporary root is.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "probe/device_session.h"

namespace zangt::tool {

// Copies `from` into `root`: folders and regular files. Symbolic links are copied only when
// they resolve inside the copy; `proc` at the top may be a link to the real /proc. Returns one
// "PATH: reason" per entry refused (links that leave the copy or lead nowhere, FIFOs, sockets,
// devices, unreadable files); the copy is usable only when none was.
std::vector<std::string> copyDeviceRoot(const std::string &from, const DeviceSession &root);

// For tests: `hook` runs with an entry's path once it is checked and before it is opened, where
// a tree changed under the copy would have to win a race. An empty function removes it.
void setCheckedHook(std::function<void(const std::string &relative)> hook);

}  // namespace zangt::tool
