// The rules of AnimTriggerApps entries: their scale values, and which of several entries for
// one activity the system process's scales come from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "catalog/catalog_schema.h"
#include "check/findings.h"
#include "check/lint_context.h"

namespace zangt::tool {

// An AnimTriggerApps entry as the scale rules remember it, in document order.
struct AnimEntry {
  long line;
  std::string package;
  std::optional<std::string> activity;
  bool scales[schema::kScaleTypeCount];  // which scale attributes it gives
  std::string values[schema::kScaleTypeCount];
  Place places[schema::kScaleTypeCount];
  const xmlNode *node;
};

// The entry's scale values as the library reads them; records the entry in `anim`.
void lintScales(LintContext &context, xmlNode *entry, const std::string &package,
                const std::optional<std::string> &activity, std::vector<AnimEntry> &anim);

// Scales are found by activity alone and the last entry that gives one wins: the values another
// package's later entry replaces, and the duplicates that win no scale.
// A scale a later entry of the same package replaces with another value never reaches the system
// process.
void lintAnimationDuplicates(LintContext &context, const std::vector<AnimEntry> &anim);

}  // namespace zangt::tool
