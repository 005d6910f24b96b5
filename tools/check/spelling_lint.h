// One package written in two cases in two lists: a package the system process sends is in only one
// of them.
#pragma once

#include "check/entry_lint.h"
#include "check/lint_context.h"

namespace zangt::tool {

// A package written in two cases in two lists, each list holding one of them: a note at the
// later.
void lintSpellings(LintContext &context, const EntryTally &tally);

}  // namespace zangt::tool
