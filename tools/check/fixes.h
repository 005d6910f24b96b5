// check --fix: the findings' fixes applied to the file's bytes, and the file written back
// whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "check/findings.h"

namespace zangt::tool {

// `content` with the fixes of `findings` applied; a fix whose edits overlap one applied before
// it is left out. `applied` gets the findings whose fix was applied, in line order.
std::string applyFixes(const std::string &content, const std::vector<Finding> &findings,
                       std::vector<const Finding *> &applied);

// Replaces the regular file at `path` (through a symbolic link, the file it names) with
// `content`: a temporary file beside it, given the file's mode, then renamed over it. A file
// that may not be written (read-only) is refused. On failure `error` says why and the file is
// as it was.
bool replaceFile(const std::string &path, const std::string &content, std::string &error);

}  // namespace zangt::tool
