/*
 * Loads the library from the path libraryPath picks and reports a failure on stderr;
 * openLibraryForCommand turns that failure into a thrown CommandStop, so its caller goes on only
 * with a loaded library.
 */
#include "probe/loaded_library.h"

#include <stdio.h>

#include <string>

#include "cli/command_line.h"
#include "cli/output.h"
#include "probe/library_path.h"

namespace zangt::tool {

bool openLibrary(Library &library) {
  std::string error, path = libraryPath(gLibraryOverride);
  if (!library.load(path, error)) {
    fprintf(stderr, "zan-gt: cannot load %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

void openLibraryForCommand(Library &library) {
  if (!openLibrary(library)) throw CommandStop{kExitRejected};
}

}  // namespace zangt::tool
