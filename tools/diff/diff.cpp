// zan-gt diff: what a catalog change does for the host, app by app, from the library's lists.
#include <stdio.h>
#include <string.h>

#include <string>

#include "catalog/catalog_schema.h"
#include "cli/commands.h"
#include "cli/files.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/output.h"
#include "diff/catalog_diff.h"
#include "probe/library_lists.h"
#include "probe/loaded_library.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt diff [--format text|json] [--all] OLD.xml NEW.xml\n"
    "\n"
    "Has libzan-gt load both catalogs (each under its own temporary device root) and says what\n"
    "the change does for the host: per list the entries added, removed or widened/narrowed,\n"
    "per activity the scale values that change and the record that now wins, then a summary.\n"
    "\n"
    "  --format json   the same findings as one JSON document\n"
    "  --all           also entries that have no effect (shadowed or never matching)\n"
    "\n"
    "exit status: 0 the host sees no difference, 1 it does, 2 usage or an unreadable file\n";

const char *const kKinds[] = {"added", "removed", "changed", "shadowed"};

std::string at(const std::string &file, long line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

struct Files {
  std::string old, now;
};

std::string describe(const Library &library, const EntryChange &c, const Files &files) {
  std::string list = std::string(library.getWhiteListName(c.list)) + ": ";
  const std::string &oldFile = files.old, &newFile = files.now;
  switch (c.kind) {
    case ChangeKind::Added:
      return list + "added " + entryText(c.list, c.after) + " (" + at(newFile, c.after.line) + ")";
    case ChangeKind::Removed:
      return list + "removed " + entryText(c.list, c.before) + " (" + at(oldFile, c.before.line) +
             ")";
    case ChangeKind::Changed:
      return list + c.after.package + ": " + changeText(c.list, c.before, c.after) + " (" +
             at(newFile, c.after.line) + ")";
    case ChangeKind::Shadowed:
      break;
  }
  return list + entryText(c.list, c.after) + ": no effect in either (" +
         at(oldFile, c.before.line) + ", " + at(newFile, c.after.line) + ")";
}

std::string describe(const ScaleChange &c, const Files &files) {
  std::string text = std::string(schema::kScaleListName) + ": " + c.activity + ": " +
                     scaleName(c.type) + " " + scaleText(c.before) + " -> " + scaleText(c.after);
  return text + (c.after.given ? " (" + at(files.now, c.after.line) + " now wins)"
                               : " (no record gives it now)");
}

std::string refusal(const LibraryCatalog &catalog, const std::string &file,
                    const std::string &other, bool isNew) {
  return file + ": rejected by the library: " + catalog.refusal +
         (isNew ? "; every entry of " + other + " is lost" : "; the host had none of its entries");
}

void printText(const Library &library, const CatalogDiff &result, const LibraryCatalog (&c)[2],
               const Files &files, bool all) {
  if (!c[0].accepted) printf("%s\n", refusal(c[0], files.old, files.now, false).c_str());
  if (!c[1].accepted) printf("%s\n", refusal(c[1], files.now, files.old, true).c_str());
  for (const EntryChange &change : result.entries) {
    if (!change.effect && !all) continue;
    std::string line = describe(library, change, files);
    if (!change.effect && change.kind != ChangeKind::Shadowed) line += " [no effect]";
    printf("%s\n", line.c_str());
  }
  for (const ScaleChange &change : result.scales) printf("%s\n", describe(change, files).c_str());
  printf("%s\n", summaryLine(result).c_str());
}

// Only the fields the list compares: null there is a wildcard.
void putEntry(Json::Value &object, WhiteListId list, const ListEntry &entry) {
  auto field = [](const Field &f) { return f ? Json::Value(*f) : Json::Value(); };
  object["package"] = entry.package;
  if (comparesActivity(list)) object["activity"] = field(entry.activity);
  if (comparesVersion(list)) object["version"] = field(entry.version);
}

void printJson(const Library &library, const CatalogDiff &result, const LibraryCatalog (&c)[2],
               const Files &files, bool all) {
  Json::Value document(Json::objectValue);
  const std::string *names[] = {&files.old, &files.now};
  const char *sides[] = {"old", "new"};
  for (int k = 0; k < 2; ++k) {
    document[sides[k]]["file"] = *names[k];
    document[sides[k]]["accepted"] = c[k].accepted;
    if (!c[k].accepted) document[sides[k]]["refusal"] = c[k].refusal;
  }
  Json::Value changes(Json::arrayValue);
  for (const EntryChange &change : result.entries) {
    if (!change.effect && !all) continue;
    bool hasAfter = change.kind != ChangeKind::Removed,
         hasBefore = change.kind != ChangeKind::Added;
    Json::Value object(Json::objectValue);
    object["kind"] = kKinds[static_cast<int>(change.kind)];
    object["list"] = library.getWhiteListName(change.list);
    putEntry(object, change.list, hasAfter ? change.after : change.before);
    object["before"] =
        hasBefore ? Json::Value(entryText(change.list, change.before)) : Json::Value();
    object["after"] = hasAfter ? Json::Value(entryText(change.list, change.after)) : Json::Value();
    object["file"] = hasAfter ? files.now : files.old;
    object["line"] = Json::Int64(hasAfter ? change.after.line : change.before.line);
    object["effect"] = change.effect;
    changes.append(object);
  }
  for (const ScaleChange &change : result.scales) {
    auto value = [](const ScaleValue &v) {
      return v.given ? Json::Value(static_cast<double>(hostValue(v))) : Json::Value();
    };
    const ScaleValue &winner = change.after.given ? change.after : change.before;
    Json::Value object(Json::objectValue);
    object["kind"] = "scale";
    object["list"] = schema::kScaleListName;
    object["activity"] = change.activity;
    object["scale"] = scaleName(change.type);
    object["before"] = value(change.before);
    object["after"] = value(change.after);
    object["file"] = change.after.given ? files.now : files.old;
    object["line"] = Json::Int64(winner.line);
    object["effect"] = true;
    changes.append(object);
  }
  document["changes"] = changes;
  document["summary"] = summaryLine(result);
  document["host_sees_change"] = hostSeesChange(result);
  printf("%s\n", jsonText(document).c_str());
}

}  // namespace

int diff(int argc, char **argv) {
  bool json = false, all = false;
  std::vector<std::string> files;
  enum { kFormat = 256, kAll };
  const option options[] = {{"help", no_argument, nullptr, 'h'},
                            {"format", required_argument, nullptr, kFormat},
                            {"all", no_argument, nullptr, kAll},
                            {nullptr, 0, nullptr, 0}};
  std::optional<int> done = parseOptions(
      argc, argv, "zan-gt diff", kHelp, "h", options,
      [&](int value, const char *argument) {
        all |= value == kAll;
        if (value != kFormat) return true;
        std::string format = argument;
        if (format != "text" && format != "json") {
          fprintf(stderr, "zan-gt diff: unknown format '%s'\n", argument);
          return false;
        }
        json = format == "json";
        return true;
      },
      files);
  if (done) return *done;
  if (files.size() != 2) {
    fprintf(stderr, "zan-gt diff: give the old and the new catalog\n%s", kHelp);
    return kExitUsage;
  }
  std::string content[2];
  for (int k = 0; k < 2; ++k) {
    // An empty file is read (the library refuses it); a folder or a missing file is not.
    std::string error;
    if (!readRegularFile(files[k], content[k], error)) {
      fprintf(stderr, "%s: error: cannot read: %s\n", files[k].c_str(), error.c_str());
      return kExitFailure;
    }
  }
  Library library;
  if (!openLibrary(library)) return kExitFailure;
  LibraryCatalog catalogs[2];
  try {
    for (int k = 0; k < 2; ++k) catalogs[k] = loadThroughLibrary(library, content[k]);
  } catch (const std::exception &e) {
    fprintf(stderr, "zan-gt diff: %s\n", e.what());
    return kExitFailure;
  }
  CatalogDiff result = diffCatalogs(catalogs[0], catalogs[1]);
  Files names{files[0], files[1]};
  (json ? printJson : printText)(library, result, catalogs, names, all);
  return hostSeesChange(result) ? kExitWarnings : kExitOk;
}

}  // namespace zangt::tool
