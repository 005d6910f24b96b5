// Entries that never decide anything because a wider entry of the same list answers first.
#pragma once

#include "check/entry_lint.h"
#include "check/lint_context.h"

namespace zangt::tool {

// Entries narrower than a package-wide entry of the same list: a lookup asks whether any entry
// matches, so they never decide anything.
void lintShadowed(LintContext &context, const EntryTally &tally);

}  // namespace zangt::tool
