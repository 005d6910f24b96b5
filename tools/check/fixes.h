// check --fix: the findings' fixes applied to the file's bytes, and the file written back
// whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "check/findings.h"
#include "cli/files.h"
#include "cli/rewritten_files.h"

namespace zangt::tool {

// `content` with the fixes of `findings` applied; a fix whose edits overlap one applied before
// it is left out. `applied` gets the findings whose fix was applied, in line order.
std::string applyFixes(const std::string &content, const std::vector<Finding> &findings,
                       std::vector<const Finding *> &applied);

// Replaces the held file, read as `content`, with `fixed`: a temporary file beside it in its
// folder, given the file's owner, group and mode, then renamed over its name while that still
// gives the file read, unchanged. A file that may not be written (read-only), one swapped or
// edited since the read, is refused. On failure `error` says why and the file is as it was.
bool replaceFile(const HeldFile &file, const std::string &content, const std::string &fixed,
                 std::string &error);

}  // namespace zangt::tool
