/*
 * Finds entries that a wider entry of the same list already covers, and names that entry's line.
 * It goes over a list's tally twice: first to note, per package, the entries that leave out
 * activity, version or both, then to look the narrower ones up among them. The first pass must
 * finish first, as a wider entry may stand later in the file.
 */
#include "check/shadow_lint.h"

#include <map>
#include <string>

#include "catalog/catalog_schema.h"

namespace zangt::tool {

void lintShadowed(LintContext &context, const EntryTally &tally) {
  for (const schema::ListSpec &list : schema::kLists) {
    if (schema::readsScales(list) || list.required == schema::Tokens::Package) continue;
    const auto &all = tally.compared[list.id];
    // Per package: the line of an entry for every activity and version, and per activity and
    // per version the line of one that leaves the other out.
    struct Wide {
      // Lines count from 1, so 0 stands for no such entry.
      long any = 0;
      std::map<std::string, long> byActivity, byVersion;
    };
    std::map<std::string, Wide> wide;
    for (const auto &e : all) {
      Wide &w = wide[e.package];
      if (!e.activity && !e.version && !w.any) w.any = e.line;
      if (e.activity && !e.version) w.byActivity.emplace(*e.activity, e.line);
      if (!e.activity && e.version) w.byVersion.emplace(*e.version, e.line);
    }
    for (const auto &e : all) {
      if (!e.activity && !e.version) continue;
      const Wide &w = wide[e.package];
      long by = w.any;
      std::string what = "every activity and version of " + quotedHead(e.package);
      // An entry that gives one field is covered just by a package-wide entry. One that gives
      // both, say X at version 3, is also covered by X at every version or by version 3 for every
      // activity.
      if (!by && e.activity && e.version) {
        auto a = w.byActivity.find(*e.activity);
        auto v = w.byVersion.find(*e.version);
        if (a != w.byActivity.end()) {
          by = a->second;
          what = quotedHead(e.package) + " with ActivityName " + quotedHead(*e.activity) +
                 " at every version";
        } else if (v != w.byVersion.end()) {
          by = v->second;
          what = quotedHead(e.package) + " with VersionCode " + quotedHead(*e.version) +
                 " for every activity";
        }
      }
      if (!by) continue;
      context.report.add(
          {e.line, 0}, Severity::Warning,
          std::string(list.name) + " entry never decides anything: the entry at line " +
              std::to_string(by) + " lists " + what + ", which holds every string this one matches",
          FindingKind::Shadowed);
    }
  }
}

}  // namespace zangt::tool
