/*
 * Turns a finished DiffReport into text or JSON; the comparison is already done when the two
 * printers run. Both walk the report in one order: the state of the files, app changes, silent
 * edits if `all` is set, scale changes, then the summary. Index 0 is the old file and 1 the new in
 * `files` and `catalogs` alike, so a line number must be paired with the file it came from. The
 * describe() and toJson() overloads build one line or object per item, and the printers own order
 * and separators.
 */
#include "diff/diff_output.h"

#include <math.h>

#include <iterator>
#include <string>
#include <vector>

#include "catalog/catalog_schema.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "diff/diff_words.h"

namespace zangt::tool {
namespace {

// How many patterns of a reach, and lines of deciding entries, a text line names.
constexpr size_t kShown = 5;

// A line of 0 or less leaves the file name alone: 12 gives "a.xml:12", 0 gives "a.xml".
std::string at(const std::string &file, long line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

// The id indexes the table unchecked, so it must be a valid list id.
const char *listName(WhiteListId list) { return schema::kLists[list].name; }

// "old.xml:4, new.xml:7": where the entries that decide a change stand.
std::string decidingLines(const AppChange &c, const std::string (&files)[2]) {
  std::string text;
  // Same order as `files`: removed patterns carry lines of the old file, added ones lines of the
  // new.
  const std::vector<Pattern> *sides[] = {&c.removed, &c.added};
  for (int k = 0; k < 2; ++k) {
    const std::vector<Pattern> &patterns = *sides[k];
    for (size_t i = 0; i < patterns.size() && i < kShown; ++i)
      text += (text.empty() ? "" : ", ") + at(files[k], patterns[i].line);
    // The limit holds per side: seven removed patterns show five places, then " and 2 more in
    // old.xml", and the added ones start a count of their own.
    if (patterns.size() > kShown)
      text += " and " + std::to_string(patterns.size() - kShown) + " more in " + files[k];
  }
  return text;
}

// An app the new file still writes in the list, where the parser's repair swallows it: the loss
// has a cause in the new file, at a line of its own.
std::string swallowedIn(const AppChange &c, const LibraryCatalog &now, const std::string &file) {
  if (c.kind != AppChangeKind::Lost) return "";
  // Package and list must both match, since the package may be swallowed in one list and lost from
  // another. The first match ends the search, so one cause is named.
  for (const SwallowedEntry &e : now.swallowed) {
    if (e.package != c.package || e.list != c.list) continue;
    return "; " + at(file, e.line) + " still writes it, but the parser's repair puts it inside " +
           shownValue(e.inside) + " (line " + std::to_string(e.insideLine) + ") in " +
           listName(e.within) + " (line " + std::to_string(e.withinLine) +
           "), so it is not loaded (zan-gt check says why)";
  }
  return "";
}

// `now` must be the catalog read from files[1], because the swallowed entry's line is printed with
// that file's name.
std::string describe(const AppChange &c, const std::string (&files)[2], const LibraryCatalog &now) {
  return std::string(listName(c.list)) + ": " + shownValue(c.package) + ": " +
         reachText(c.list, c.before, kShown) + " -> " + reachText(c.list, c.after, kShown) + " (" +
         decidingLines(c, files) + swallowedIn(c, now, files[1]) + ")";
}

std::string describe(const EntryEdit &e, const std::string (&files)[2]) {
  std::string list = std::string(listName(e.list)) + ": ", entry = entryText(e.list, e.entry);
  switch (e.kind) {
    case EntryEditKind::Added:
      return list + "added " + entry + " (" + at(files[1], e.entry.line) + ") [no effect]";
    case EntryEditKind::Removed:
      return list + "removed " + entry + " (" + at(files[0], e.entry.line) + ") [no effect]";
    // Shadowed leaves the switch for the wording below, which needs two places: entry.line is in
    // the old file and newLine in the new.
    case EntryEditKind::Shadowed:
    case EntryEditKind::Count:
      break;
  }
  return list + entry + ": no effect in either (" + at(files[0], e.entry.line) + ", " +
         at(files[1], e.newLine) + ")";
}

std::string describe(const ScaleChange &c, const std::string (&files)[2]) {
  std::string text = std::string(schema::kScaleListName) + ": " + shownValue(c.activity) + ": " +
                     scaleName(c.type) + " " + scaleText(c.before) + " -> " + scaleText(c.after);
  // Found by activity alone: every package listed for it gets the change.
  if (c.packages.size() > 1) {
    // A single package is not named at all. With seven, five are named and " and 2 more" follows.
    constexpr size_t kShownPackages = 5;
    text += " for ";
    for (size_t k = 0; k < c.packages.size() && k < kShownPackages; ++k)
      text += (k ? ", " : "") + shownValue(c.packages[k]);
    if (c.packages.size() > kShownPackages)
      text += " and " + std::to_string(c.packages.size() - kShownPackages) + " more";
  }
  // The line of the winning record belongs to the new file; with no value after the change there
  // is no record to point at, so words replace the place.
  return text + (c.after.given ? " (" + at(files[1], c.after.line) + " now wins)"
                               : " (no record gives it now)");
}

std::string refusal(const LibraryCatalog &catalog, const std::string &file,
                    const std::string &other, bool isNew) {
  // The line may be unknown, and then at() names just the file. `isNew` picks the consequence: a
  // refused new file costs the entries of the old one, while a refused old file gave the host
  // nothing to lose.
  return at(file, catalog.refusal.place.line) + ": " + printable(catalog.refusal.message) +
         (isNew ? "; every entry of " + other + " is lost" : "; the host had none of its entries");
}

// An element of the new file that holds entries under a misspelt list name, and the list meant:
// what the author added there the system process never sees.
struct MisspeltList {
  // Refers into the catalog's `unread`, so the catalog must outlive this object.
  const UnreadList &element;
  std::string meant;
};

std::vector<MisspeltList> misspeltLists(const LibraryCatalog &catalog) {
  // Built on the first call and kept, as the names come from a fixed table.
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names;
    for (const schema::ListSpec &spec : schema::kLists) names.push_back(spec.name);
    return names;
  }();
  std::vector<MisspeltList> found;
  for (const UnreadList &element : catalog.unread) {
    std::string meant = closest(element.name, kNames);
    // An empty answer from closest() means no list name is near enough, and the element is left
    // out as not a misspelling.
    if (!meant.empty()) found.push_back({element, meant});
  }
  return found;
}

std::string describe(const MisspeltList &m, const std::string &file) {
  // Noun, verb and pronoun follow the count: "its 1 entry is not loaded, and the host sees nothing
  // of it", but "2 entries are" and "them".
  return at(file, m.element.line) + ": " + shownValue(m.element.name) +
         " is not a list (did you mean " + quoted(m.meant) + "?): its " +
         counted(m.element.entries, "entry is", "entries are") +
         " not loaded, and the host sees nothing of " + (m.element.entries == 1 ? "it" : "them");
}

Json::Value toJson(const MisspeltList &m) {
  Json::Value object(Json::objectValue);
  object["element"] = m.element.name;
  // The casts choose one jsoncpp constructor; a bare long or size_t can be ambiguous between its
  // integer types.
  object["line"] = Json::Int64(m.element.line);
  object["entries"] = Json::UInt64(m.element.entries);
  object["meant"] = m.meant;
  return object;
}

// The new file's parse stops part-way: what the author wrote after the stop the system process
// never sees.
std::string describeDropped(const DroppedTail &d, const std::string &file) {
  return at(file, d.line) + ": the parser stops here (" + d.cause +
         "): the library drops the rest of the file, " + counted(d.entries, "entry", "entries") +
         " with it, and the host sees nothing of " + (d.entries == 1 ? "it" : "them");
}

Json::Value toJson(const DroppedTail &d) {
  Json::Value object(Json::objectValue);
  object["line"] = Json::Int64(d.line);
  object["cause"] = d.cause;
  object["entries"] = Json::UInt64(d.entries);
  return object;
}

// An unset field becomes null and an empty text stays "", so a reader can tell "any" from "empty".
Json::Value field(const Field &f) { return f ? Json::Value(*f) : Json::Value(); }

// Only the fields the list compares: null there is any.
void putFields(Json::Value &object, WhiteListId list, const Field &activity, const Field &version) {
  if (comparesActivity(list)) object["activity"] = field(activity);
  if (comparesVersion(list)) object["version"] = field(version);
}

// Unlike the text format this has no limit: each pattern given is written with its own line.
Json::Value patterns(WhiteListId list, const std::vector<Pattern> &from) {
  Json::Value array(Json::arrayValue);
  for (const Pattern &p : from) {
    Json::Value object(Json::objectValue);
    putFields(object, list, p.activity, p.version);
    object["line"] = Json::Int64(p.line);
    array.append(object);
  }
  return array;
}

Json::Value toJson(const AppChange &c, const std::string (&files)[2]) {
  Json::Value object(Json::objectValue);
  object["kind"] = changeWord(c.kind);
  object["list"] = listName(c.list);
  object["package"] = c.package;
  // Shortened as in the text format, so past five patterns these end in " and N more". They are
  // for reading; the removed and added arrays below are the data to compare.
  object["before"] = reachText(c.list, c.before, kShown);
  object["after"] = reachText(c.list, c.after, kShown);
  object["removed"] = patterns(c.list, c.removed);
  object["added"] = patterns(c.list, c.added);
  // The place is the first added pattern in the new file, or else the first removed one in the
  // old. An app change must therefore hold a pattern on at least one side, or removed[0] reads an
  // empty vector.
  bool inNew = !c.added.empty();
  object["file"] = files[inNew ? 1 : 0];
  object["line"] = Json::Int64(inNew ? c.added[0].line : c.removed[0].line);
  object["effect"] = true;
  return object;
}

Json::Value toJson(const EntryEdit &e, const std::string (&files)[2]) {
  // Indexed by EntryEditKind, so the order must follow the enum; the assertion below checks the
  // number of words, not their order.
  static const char *const kKinds[] = {"added", "removed", "shadowed"};
  static_assert(std::size(kKinds) == static_cast<size_t>(EntryEditKind::Count), "a word a kind");
  Json::Value object(Json::objectValue);
  object["kind"] = kKinds[static_cast<int>(e.kind)];
  object["list"] = listName(e.list);
  object["package"] = e.entry.package;
  putFields(object, e.list, e.entry.activity, e.entry.version);
  object["entry"] = entryText(e.list, e.entry);
  // entry.line is a line of the new file for an added entry and of the old file otherwise, so a
  // shadowed edit is given at its old place.
  bool inNew = e.kind == EntryEditKind::Added;
  object["file"] = files[inNew ? 1 : 0];
  object["line"] = Json::Int64(e.entry.line);
  object["effect"] = false;
  return object;
}

// A number, null for no value (the system process gets -1), and "nan", "inf" or "-inf", which JSON
// has no number for.
Json::Value scaleJson(const ScaleValue &v) {
  // Tested before the conversion, because callerValue() returns a number even when no record gives
  // the scale.
  if (!v.given) return Json::Value();
  float value = callerValue(v);
  if (isnan(value)) return "nan";
  if (isinf(value)) return value > 0 ? "inf" : "-inf";
  return static_cast<double>(value);
}

Json::Value toJson(const ScaleChange &c, const std::string (&files)[2]) {
  // `winner` and the file chosen below must use the same test, or the line would be paired with
  // the wrong file. A scale no longer given points at the old record that gave it.
  const ScaleValue &winner = c.after.given ? c.after : c.before;
  Json::Value object(Json::objectValue);
  object["kind"] = "scale";
  object["list"] = schema::kScaleListName;
  object["activity"] = c.activity;
  object["scale"] = scaleName(c.type);
  object["before"] = scaleJson(c.before);
  object["after"] = scaleJson(c.after);
  Json::Value packages(Json::arrayValue);
  for (const std::string &package : c.packages) packages.append(package);
  object["packages"] = packages;
  object["file"] = files[c.after.given ? 1 : 0];
  object["line"] = Json::Int64(winner.line);
  object["effect"] = true;
  return object;
}

Json::Value countsJson(const DiffCounts &counts) {
  Json::Value object(Json::objectValue), lists(Json::objectValue);
  object["apps"] = Json::UInt64(counts.apps);
  object["scales"] = Json::UInt64(counts.scales);
  for (WhiteListId list = 0; list < kWhiteListCount; ++list) {
    // Zero counts are written too, unlike in the summary line, so a reader finds the same three
    // keys under each list.
    for (AppChangeKind kind : {AppChangeKind::Gained, AppChangeKind::Lost, AppChangeKind::Changed})
      lists[listName(list)][changeWord(kind)] =
          Json::UInt64(counts.lists[list][static_cast<int>(kind)]);
  }
  object["lists"] = lists;
  return object;
}

// jsonText's document with each line past the first indented by `by`: the text holds no raw
// newline but its own (a value's is escaped).
std::string nested(const Json::Value &value, const char *by) {
  // The first line gets no indent because it follows a key or an indent the caller has already
  // written.
  std::string text = jsonText(value), out;
  for (char c : text) out += c == '\n' ? std::string("\n") + by : std::string(1, c);
  return out;
}

// One member of the top-level object.
void member(FILE *out, const char *name, const Json::Value &value, bool last = false) {
  // JSON allows no comma after the last member, so `last` leaves it out. The name is written
  // unescaped and must need no escaping.
  fprintf(out, "  \"%s\" : %s%s\n", name, nested(value, "  ").c_str(), last ? "" : ",");
}

}  // namespace

namespace {

// " [changes on a.txt (user 0), b.txt (users 0, 10)]".
std::string onDevices(const std::vector<std::string> &devices) {
  // An empty list is an answer, not a lack of one: devices were compared and none of them changes.
  if (devices.empty()) return " [the same answer on every device that has it]";
  std::string text;
  for (const std::string &device : devices) text += (text.empty() ? "" : ", ") + device;
  return " [changes on " + text + "]";
}

}  // namespace

void printDiffText(const DiffReport &r, FILE *out) {
  // Null unless device reports were given, which differs from an empty list of notes.
  if (r.deviceNotes)
    for (const std::string &note : *r.deviceNotes)
      fprintf(out, "note: %s\n", printable(note).c_str());
  if (!r.catalogs[0].accepted)
    fprintf(out, "%s\n", refusal(r.catalogs[0], r.files[0], r.files[1], false).c_str());
  if (!r.catalogs[1].accepted)
    fprintf(out, "%s\n", refusal(r.catalogs[1], r.files[1], r.files[0], true).c_str());
  // The dropped tail and misspelt lists are told for the new file alone, since they explain why
  // its entries do not arrive.
  if (const std::optional<DroppedTail> &d = r.catalogs[1].dropped)
    fprintf(out, "%s\n", describeDropped(*d, r.files[1]).c_str());
  for (const MisspeltList &m : misspeltLists(r.catalogs[1]))
    fprintf(out, "%s\n", describe(m, r.files[1]).c_str());
  // `devices` runs parallel to diff.apps: entry k belongs to change k, so both must have the same
  // length and order.
  for (size_t k = 0; k < r.diff.apps.size(); ++k)
    fprintf(out, "%s%s\n", describe(r.diff.apps[k], r.files, r.catalogs[1]).c_str(),
            r.devices ? printable(onDevices((*r.devices)[k])).c_str() : "");
  if (r.all) {
    for (const EntryEdit &edit : r.diff.silent)
      fprintf(out, "%s\n", describe(edit, r.files).c_str());
  }
  for (const ScaleChange &change : r.diff.scales)
    fprintf(out, "%s\n", describe(change, r.files).c_str());
  fprintf(out, "%s\n", summaryLine(countChanges(r.diff)).c_str());
}

void printDiffJson(const DiffReport &r, FILE *out) {
  fprintf(out, "{\n");
  const char *sides[] = {"old", "new"};
  for (int k = 0; k < 2; ++k) {
    Json::Value side(Json::objectValue);
    side["file"] = r.files[k];
    side["accepted"] = r.catalogs[k].accepted;
    if (!r.catalogs[k].accepted) side["refusal"] = r.catalogs[k].refusal.message;
    std::vector<MisspeltList> misspelt = misspeltLists(r.catalogs[k]);
    // Computed for both sides but written for the new one, and left out when empty, so a missing
    // key means nothing was found.
    if (k == 1 && !misspelt.empty()) {
      Json::Value lists(Json::arrayValue);
      for (const MisspeltList &m : misspelt) lists.append(toJson(m));
      side["not_loaded"] = lists;
    }
    if (k == 1 && r.catalogs[k].dropped) side["dropped"] = toJson(*r.catalogs[k].dropped);
    member(out, sides[k], side);
  }
  // The changes one by one: a document of them all would hold each several times over.
  fprintf(out, "  \"changes\" : [");
  // The separator goes before a change, not after it, because the loops below cannot know which
  // change is the last. Two changes give "[", newline, the first, ",", newline, the second.
  bool first = true;
  auto put = [&](const Json::Value &change) {
    fprintf(out, "%s\n    %s", first ? "" : ",", nested(change, "    ").c_str());
    first = false;
  };
  for (size_t k = 0; k < r.diff.apps.size(); ++k) {
    Json::Value change = toJson(r.diff.apps[k], r.files);
    // With device reports the key is present even when its array is empty; without them it is
    // absent.
    if (r.devices) {
      change["devices"] = Json::Value(Json::arrayValue);
      for (const std::string &device : (*r.devices)[k]) change["devices"].append(device);
    }
    put(change);
  }
  if (r.all) {
    for (const EntryEdit &edit : r.diff.silent) put(toJson(edit, r.files));
  }
  for (const ScaleChange &change : r.diff.scales) put(toJson(change, r.files));
  // With no change written the bracket closes on the same line, giving "[],"; otherwise it gets a
  // line of its own.
  fprintf(out, first ? "],\n" : "\n  ],\n");
  DiffCounts counts = countChanges(r.diff);
  if (r.deviceNotes && !r.deviceNotes->empty()) {
    Json::Value notes(Json::arrayValue);
    for (const std::string &note : *r.deviceNotes) notes.append(note);
    member(out, "device_notes", notes);
  }
  member(out, "summary", summaryLine(counts));
  member(out, "counts", countsJson(counts));
  // Passes `last`, so a member added after this one must take that flag over.
  member(out, "host_sees_change", callerSeesChange(r.diff), true);
  fprintf(out, "}\n");
}

}  // namespace zangt::tool
