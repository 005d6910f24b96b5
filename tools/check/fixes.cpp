/*
 * Applies the fixes carried by findings to a catalog's bytes and writes the result back over the
 * held file. applyFixes picks the edits that do not collide and splices them into a new string;
 * replaceFile hands that string to a ReplacementFile, whose commit decides success.
 */
#include "check/fixes.h"

#include <stdio.h>

#include <algorithm>

#include "probe/root_removal.h"

namespace zangt::tool {

std::string applyFixes(const std::string &content, const std::vector<Finding> &findings,
                       std::vector<const Finding *> &applied) {
  std::vector<const Edit *> edits;
  // An insertion takes one byte here, so one at offset 10 holds [10, 11) and a later replacement
  // starting at 10 collides with it.
  std::vector<std::pair<size_t, size_t>> taken;  // spans applied so far
  auto overlaps = [&](const Edit &edit) {
    for (const auto &[from, to] : taken) {
      // Two insertions at one offset, or an edit reaching into another's span.
      if (edit.offset < to && from < edit.offset + std::max<size_t>(edit.length, 1)) return true;
      if (edit.length == 0 && edit.offset == from) return true;
    }
    return edit.offset + edit.length > content.size();
  };
  for (const Finding &finding : findings) {
    if (!finding.fix) continue;
    const std::vector<Edit> &mine = finding.fix->edits;
    // A fix goes in whole or not at all. Its own edits are not compared with each other, so a fix
    // must be made with edits that keep apart.
    if (std::any_of(mine.begin(), mine.end(), overlaps)) continue;
    for (const Edit &edit : mine) {
      taken.push_back({edit.offset, edit.offset + std::max<size_t>(edit.length, 1)});
      edits.push_back(&edit);
    }
    applied.push_back(&finding);
  }
  std::sort(edits.begin(), edits.end(),
            [](const Edit *a, const Edit *b) { return a->offset < b->offset; });
  std::string out;
  out.reserve(content.size());
  size_t at = 0;
  // Copying forward needs ascending edits without overlap: on "abcdef", replacing 1 byte at 2 with
  // "X" copies "ab", adds "X" and resumes at 3.
  for (const Edit *edit : edits) {
    out.append(content, at, edit->offset - at);
    out += edit->text;
    at = edit->offset + edit->length;
  }
  out.append(content, at, std::string::npos);
  return out;
}

bool replaceFile(const HeldFile &file, const std::string &content, const std::string &fixed,
                 std::string &error) {
  ReplacementFile replacement({listForRemoval, unlistForRemoval});
  if (!replacement.openOver(file, content, error)) return false;
  // A short write leaves the stream's error flag, which the commit reports.
  fwrite(fixed.data(), 1, fixed.size(), replacement.stream());
  return replacement.commit(error);
}

}  // namespace zangt::tool
