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
  // Per attribute: the entries written without it in lists whose records keep it.
  std::map<std::string, size_t> unwritten;
};

void lintEntry(LintContext &context, EntryTally &tally, xmlNode *entry, int listId);

// How many entries a DTD default for `attribute` changes; nullopt when the entries do not
// read it.
std::optional<size_t> changedByDefault(const EntryTally &tally, const std::string &attribute);

}  // namespace zangt::tool
