// The words diff prints for what it found: an app's reach in a list, an entry, a scale value,
// the summary. Every value is quoted and goes through printable(), so that a blank at its end, an
// invisible character or a text that reads as a word of the tool ("NULL", "*", "any activity")
// shows as the value it is.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "diff/catalog_diff.h"

namespace zangt::tool {

// A value as diff prints it: 'value', escaped.
std::string shownValue(const std::string &value);

// The patterns joined by ", ", at most `limit` of them and "and N more"; "not listed" for none.
std::string reachText(WhiteListId list, const std::vector<Pattern> &reach, size_t limit);
// "'com.game'/'com.game.Main'/*": the fields the list compares, * for any ('' is an empty text).
std::string entryText(WhiteListId list, const ListEntry &entry);

const char *scaleName(int type);
// The value the system process gets, "%g" ("nan", "inf"), or "none" when no record gives one.
std::string scaleText(const ScaleValue &value);

// "3 apps change: 2 gain the profile, 1 loses colocation; 1 scale changes".
std::string summaryLine(const DiffCounts &counts);
// "gained", "lost", "changed": the kind as JSON names it.
const char *changeWord(AppChangeKind kind);

}  // namespace zangt::tool
