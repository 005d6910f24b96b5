// The rules of one entry of a list: its attributes, its values, what it holds and whether an
// earlier entry already answers for it.
#pragma once

#include <stddef.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "check/lint_context.h"
#include "check/scale_lint.h"
#include "zan_gt.h"

namespace zangt::tool {

// What the entry rules remember from one entry to the next.
struct EntryTally {
  // The key of every entry so far, per list, with its line.
  std::map<std::string, long> seen[kWhiteListCount];
  std::vector<AnimEntry> anim;
  // Per list, the fields it compares of every loaded entry, with its line.
  struct Compared {
    std::string package;
    std::optional<std::string> activity, version;
    long line;
  };
  std::vector<Compared> compared[kWhiteListCount];
};

void lintEntry(LintContext &context, EntryTally &tally, xmlNode *entry, int listId);

}  // namespace zangt::tool
