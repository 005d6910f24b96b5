/*
 * Restarts the program through execv with the stub folder first on the search path, using an
 * environment variable to stop a second restart.
 */
#include "probe/tool_reexec.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "probe/library_path.h"

namespace zangt::tool {

void ensureStubOnSearchPath(char **argv) {
  std::string stubs = stubDirectory();
  const char *current = getenv("LD_LIBRARY_PATH");
  std::string path = current ? current : "";
  // The added colons compare whole entries, so /x/stub is not found inside /x/stubs.
  if (getenv("ZAN_GT_TOOL_REEXEC") ||
      (":" + path + ":").find(":" + stubs + ":") != std::string::npos) {
    return;
  }
  setenv("LD_LIBRARY_PATH", (path.empty() ? stubs : stubs + ":" + path).c_str(), 1);
  setenv("ZAN_GT_TOOL_REEXEC", "1", 1);
  execv("/proc/self/exe", argv);
  fprintf(stderr, "zan-gt: cannot re-execute with the stub folder on LD_LIBRARY_PATH: %s\n",
          strerror(errno));
}

}  // namespace zangt::tool
