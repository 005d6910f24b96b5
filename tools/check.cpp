// zan-gt check: whether the library accepts a catalog (asked of the library), and a lint of
// everything in it that will silently not do what its author meant (the tool's own reading).
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "catalog/catalog_schema.h"
#include "sim/device_root.h"
#include "tool_library.h"
#include "tool_output.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt check [--strict] [--dump] FILE...\n"
    "\n"
    "Says whether libzan-gt accepts each catalog (the library itself loads a copy of it under a\n"
    "temporary device root), then lists, one line each as FILE:LINE: error|warning|note:, what\n"
    "in it the library will silently skip, ignore or never match. Ends with a count line.\n"
    "\n"
    "  --strict   exit 1 when any warning was given\n"
    "  --dump     also show the library's own log of the load and its dump of the lists\n"
    "\n"
    "exit status: 0 accepted, 1 warnings with --strict, 2 rejected or unreadable, or usage\n";

using schema::kLists;
using schema::kScaleAttributes;

const std::vector<std::string> kListNames = [] {
  std::vector<std::string> list;
  for (const schema::ListSpec &spec : kLists) list.push_back(spec.name);
  return list;
}();
const std::vector<std::string> kEntryAttributes(std::begin(schema::kEntryAttributes),
                                                std::end(schema::kEntryAttributes));

enum class Severity { Error, Warning, Note };

struct Diagnostic {
  long line;
  Severity severity;
  std::string message;
};

struct Report {
  std::vector<Diagnostic> items;
  void add(long line, Severity severity, std::string message) {
    items.push_back({line, severity, std::move(message)});
  }
  size_t count(Severity severity) const {
    return static_cast<size_t>(std::count_if(
        items.begin(), items.end(), [&](const Diagnostic &d) { return d.severity == severity; }));
  }
};

std::string quoted(const std::string &text) { return "'" + text + "'"; }

std::string didYouMean(const std::string &word, const std::vector<std::string> &known) {
  std::string match = closest(word, known);
  return match.empty() ? "" : " (did you mean " + quoted(match) + "?)";
}

std::string nameOf(const xmlNode *node) { return reinterpret_cast<const char *>(node->name); }

int listIdOf(const xmlNode *node) {
  for (const schema::ListSpec &list : kLists) {
    if (nameOf(node) == list.name) return list.id;
  }
  return -1;
}

std::optional<std::string> attribute(xmlNode *node, const char *name) {
  const xmlChar *key = reinterpret_cast<const xmlChar *>(name);
  if (!xmlHasProp(node, key)) return std::nullopt;
  xmlChar *value = xmlGetProp(node, key);
  std::string text = value ? reinterpret_cast<const char *>(value) : "";
  xmlFree(value);
  return text;
}

long lineOfOffset(const std::string &content, size_t offset) {
  return 1 + static_cast<long>(
                 std::count(content.begin(), content.begin() + static_cast<long>(offset), '\n'));
}

std::vector<long> linesOf(const std::string &content, const std::string &needle) {
  std::vector<long> lines;
  for (size_t at = content.find(needle); at != std::string::npos;
       at = content.find(needle, at + 1)) {
    lines.push_back(lineOfOffset(content, at));
  }
  return lines;
}

// What the library decided, from the library: its result and its log lines.
struct Verdict {
  int result = -1;
  std::vector<LogLine> loadLog;
  std::vector<LogLine> dumpLog;
};

Verdict askLibrary(Library &library, const std::string &content, bool dump) {
  Verdict verdict;
  zangt::sim::DeviceRoot root;
  // Init only sets the debug-log switch here: no catalog yet, no performance-lock library.
  setProperty("persist.debug.gtlogs_enable", "1");
  unsetProperty("ro.vendor.extension_library");
  unsetProperty("debug.enable.gamed");
  library.init();
  takeLog();
  root.writeCatalog(content);
  verdict.result = library.parseWhiteListedAppsXml();
  verdict.loadLog = takeLog();
  if (dump) {
    library.printWhiteListedApps();
    library.printAnimScalesApps();
    verdict.dumpLog = takeLog();
  }
  library.deinit();
  takeLog();
  return verdict;
}

struct ParseError {
  long line;
  int level;
  int code;
  std::string message;
};

void collectError(void *context, xmlErrorPtr error) {
  if (!error) return;
  std::string message = error->message ? error->message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  static_cast<std::vector<ParseError> *>(context)->push_back(
      {error->line, static_cast<int>(error->level), error->code, message});
}

class Linter {
 public:
  Linter(const std::string &content, Report &report) : content_(content), report_(report) {}

  void lint(xmlDoc *doc) {
    if (doc->intSubset || doc->extSubset) {
      std::vector<long> lines = linesOf(content_, "<!DOCTYPE");
      report_.add(lines.empty() ? 1 : lines.front(), Severity::Warning,
                  "DOCTYPE: the library reads no DTD; an entity declared in one makes it refuse "
                  "the whole catalog");
    }
    xmlNode *root = xmlDocGetRootElement(doc);
    for (xmlNode *node = root->children; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      int id = listIdOf(node);
      if (id >= 0) {
        lintList(node, id);
      } else if (nameOf(node) == schema::kEntryName) {
        report_.add(line(node), Severity::Warning,
                    "entry outside a list element is ignored: put it inside one of the five lists");
      } else {
        size_t entries = 0;
        for (xmlNode *child = node->children; child; child = child->next) {
          if (child->type == XML_ELEMENT_NODE && nameOf(child) == schema::kEntryName) ++entries;
        }
        std::string what = "unknown element " + quoted(nameOf(node)) + " is ignored";
        if (entries)
          what += " with the " + std::to_string(entries) + " entr" + (entries == 1 ? "y" : "ies") +
                  " in it";
        report_.add(line(node), Severity::Warning, what + didYouMean(nameOf(node), kListNames));
      }
    }
  }

 private:
  long line(xmlNode *node) const { return xmlGetLineNo(node); }

  void lintList(xmlNode *list, int id) {
    for (xmlAttr *attr = list->properties; attr; attr = attr->next) {
      report_.add(line(list), Severity::Warning,
                  "attribute " + quoted(reinterpret_cast<const char *>(attr->name)) + " of " +
                      kLists[id].name + " is ignored: only the entries' attributes are read");
    }
    for (xmlNode *child = list->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      if (nameOf(child) != schema::kEntryName) {
        std::vector<std::string> known = {schema::kEntryName};
        std::string hint = didYouMean(nameOf(child), known);
        if (hint.empty() && listIdOf(child) >= 0) hint = " (list elements do not nest)";
        report_.add(line(child), Severity::Warning,
                    "unknown element " + quoted(nameOf(child)) + " in " + kLists[id].name +
                        " is ignored" + hint);
        continue;
      }
      lintEntry(child, id);
    }
  }

  void lintEntry(xmlNode *entry, int id) {
    const long at = line(entry);
    const schema::ListSpec &spec = kLists[id];
    const std::string list = spec.name;
    for (xmlAttr *attr = entry->properties; attr; attr = attr->next) {
      std::string name = reinterpret_cast<const char *>(attr->name);
      bool known = std::find(kEntryAttributes.begin(), kEntryAttributes.end(), name) !=
                   kEntryAttributes.end();
      if (!known) {
        report_.add(at, Severity::Warning,
                    "unknown attribute " + quoted(name) + " is ignored" +
                        didYouMean(name, kEntryAttributes));
      }
    }
    for (xmlNode *child = entry->children; child; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) {
        report_.add(
            line(child), Severity::Warning,
            "element " + quoted(nameOf(child)) +
                " inside an entry is ignored: the library reads only the entry's attributes");
      }
    }

    std::optional<std::string> package = attribute(entry, schema::kPackageName);
    std::optional<std::string> activity = attribute(entry, schema::kActivityName);
    std::optional<std::string> version = attribute(entry, schema::kVersionCode);
    const bool comparesActivity = schema::comparesActivity(spec);
    const bool comparesVersion = schema::comparesVersion(spec);

    if (activity && !comparesActivity) {
      report_.add(at, Severity::Warning,
                  "ActivityName is ignored in " + list +
                      ": the list keeps the package alone and lists only a bare package name");
    }
    if (version && !comparesVersion) {
      report_.add(
          at, Severity::Warning,
          "VersionCode is ignored in " + list +
              (schema::readsScales(spec)
                   ? ": the list never lists a string that carries a version code"
                   : ": the list keeps the package alone and lists only a bare package name"));
    }
    for (const char *scale : kScaleAttributes) {
      if (!schema::readsScales(spec) && attribute(entry, scale)) {
        report_.add(
            at, Severity::Warning,
            std::string(scale) + " is ignored in " + list + ": only AnimTriggerApps reads scales");
      }
    }
    if (!package) {
      report_.add(at, Severity::Warning, "entry without PackageName is skipped");
      return;
    }
    if (package->empty()) {
      report_.add(at, Severity::Warning, "empty PackageName: the entry can never match");
    }
    checkText(at, schema::kPackageName, *package);
    if (comparesActivity && activity) {
      if (activity->empty()) {
        report_.add(at, Severity::Warning,
                    "empty ActivityName: the entry can never match (leave the attribute out to "
                    "match every activity of the package)");
      }
      checkText(at, schema::kActivityName, *activity);
    }
    if (comparesVersion && version) {
      if (version->empty()) {
        report_.add(at, Severity::Warning,
                    "empty VersionCode: the entry can never match (leave the attribute out to "
                    "match every version)");
      }
      checkText(at, schema::kVersionCode, *version);
    }
    if (schema::readsScales(spec)) lintScales(entry, at, *package, activity);

    std::string key = *package;
    if (comparesActivity) key += activity ? "\x01" + *activity : "\x02";
    if (comparesVersion) key += version ? "\x01" + *version : "\x02";
    auto [previous, fresh] = seen_[id].emplace(key, at);
    if (!fresh) {
      report_.add(
          at, Severity::Warning,
          "duplicate of the entry at line " + std::to_string(previous->second) + " in " + list);
    }
  }

  // Values are compared byte for byte with tokens of a "/"-separated string.
  void checkText(long at, const char *name, const std::string &value) {
    if (value.find('/') != std::string::npos) {
      report_.add(
          at, Severity::Warning,
          std::string(name) + " " + quoted(value) +
              " holds '/', which separates the fields of the host's string: it can never match");
    } else if (!value.empty() && (isspace(static_cast<unsigned char>(value.front())) ||
                                  isspace(static_cast<unsigned char>(value.back())))) {
      report_.add(at, Severity::Warning,
                  std::string(name) + " " + quoted(value) +
                      " has a leading or trailing blank: values are compared byte for byte");
    }
  }

  void lintScales(xmlNode *entry, long at, const std::string &package,
                  const std::optional<std::string> &activity) {
    bool anyScale = false;
    for (size_t type = 0; type < schema::kScaleTypeCount; ++type) {
      std::optional<std::string> text = attribute(entry, kScaleAttributes[type]);
      if (!text) continue;
      anyScale = true;
      const char *start = text->c_str();
      char *end = nullptr;
      float value = strtof(start, &end);
      while (end && isspace(static_cast<unsigned char>(*end))) ++end;
      char number[64];
      snprintf(number, sizeof number, "%g", static_cast<double>(value));
      if (end == start || (end && *end)) {
        report_.add(at, Severity::Warning,
                    std::string(kScaleAttributes[type]) + " " + quoted(*text) +
                        " does not read fully as a number: the host gets " + number);
      } else if (value == -1.0f) {
        report_.add(at, Severity::Note,
                    std::string(kScaleAttributes[type]) +
                        " -1 is the value that tells the host 'no scale given'");
      }
      if (activity) {
        auto [previous, fresh] = scaleOwners_[type].emplace(*activity, std::make_pair(at, package));
        if (!fresh) {
          report_.add(at, Severity::Note,
                      std::string(kScaleAttributes[type]) + " for activity " + quoted(*activity) +
                          " replaces the one at line " + std::to_string(previous->second.first) +
                          ": scales are found by activity alone, so the last entry wins for every "
                          "listed package");
          previous->second = {at, package};
        }
      }
    }
    if (!activity) {
      report_.add(
          at, Severity::Warning,
          "AnimTriggerApps entry without ActivityName lists every activity of " + quoted(package) +
              " but supplies no scale: those activities get -1 unless another entry names them");
    } else if (!anyScale) {
      report_.add(at, Severity::Note,
                  "no scale attribute: the host gets -1 for every scale of " +
                      quoted(package + "/" + *activity));
    }
  }

  const std::string &content_;
  Report &report_;
  std::map<std::string, long> seen_[kWhiteListCount];
  std::map<std::string, std::pair<long, std::string>> scaleOwners_[schema::kScaleTypeCount];
};

bool readWhole(const std::string &path, std::string &content, std::string &error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = strerror(errno);
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  content = buffer.str();
  return true;
}

bool logged(const std::vector<LogLine> &log, const char *text) {
  return std::any_of(log.begin(), log.end(),
                     [&](const LogLine &line) { return logText(line) == text; });
}

void printDiagnostic(const std::string &file, const Diagnostic &d) {
  static const char *const kWords[] = {"error", "warning", "note"};
  static const Colour kColours[] = {Colour::Red, Colour::Yellow, Colour::Cyan};
  int index = static_cast<int>(d.severity);
  printf("%s:%ld: %s %s\n", file.c_str(), d.line,
         paint(kColours[index], std::string(kWords[index]) + ":").c_str(), d.message.c_str());
}

// Lints one file; returns its exit status.
int checkFile(Library &library, const std::string &file, bool strict, bool dump) {
  std::string content, error;
  if (!readWhole(file, content, error)) {
    fprintf(stderr, "%s: error: cannot read: %s\n", file.c_str(), error.c_str());
    return kExitFailure;
  }
  Verdict verdict = askLibrary(library, content, dump);

  std::vector<ParseError> parseErrors;
  xmlSetStructuredErrorFunc(&parseErrors, collectError);
  // The same reading as the library's: UTF-8, recovering from malformed markup. Big lines only
  // keep line numbers past 65535 right.
  xmlDoc *doc = xmlReadMemory(content.data(), static_cast<int>(content.size()), file.c_str(),
                              "UTF-8", XML_PARSE_RECOVER | XML_PARSE_BIG_LINES);
  silenceXmlErrors();

  Report report;
  for (const ParseError &e : parseErrors) {
    std::string message = e.message;
    if (e.code == XML_ERR_UNDECLARED_ENTITY || e.code == XML_WAR_UNDECLARED_ENTITY) {
      message += ": the reference is dropped from the text";
    }
    report.add(e.line > 0 ? e.line : 1, verdict.result == 0 ? Severity::Warning : Severity::Error,
               (verdict.result == 0 ? "malformed markup, repaired by the parser: " : "") + message);
  }

  bool accepted = verdict.result == 0;
  if (accepted) {
    printf("%s: %s\n", file.c_str(), paint(Colour::Green, "accepted by the library").c_str());
    if (doc && xmlDocGetRootElement(doc)) Linter(content, report).lint(doc);
  } else {
    std::string reason = "rejected by the library";
    long at = 1;
    if (logged(verdict.loadLog, schema::kRefusedWrongRoot)) {
      xmlNode *root = doc ? xmlDocGetRootElement(doc) : nullptr;
      std::string name = root ? nameOf(root) : "";
      if (root) at = xmlGetLineNo(root);
      reason += ": the root element is " + quoted(name) + ", not " + quoted(schema::kRootName) +
                didYouMean(name, {schema::kRootName}) + " (\"" + schema::kRefusedWrongRoot + "\")";
    } else if (logged(verdict.loadLog, schema::kRefusedEmpty)) {
      reason +=
          std::string(": the document has no root element (\"") + schema::kRefusedEmpty + "\")";
    } else if (doc && schema::declaresEntities(doc)) {
      std::vector<long> lines = linesOf(content, "<!ENTITY");
      if (!lines.empty()) at = lines.front();
      reason +=
          ": the catalog declares entities, and the library refuses any catalog that does, "
          "so that expanding them cannot take unbounded time or memory (\"" +
          std::string(schema::kRefusedUnparsed) + "\")";
    } else if (logged(verdict.loadLog, schema::kRefusedUnparsed)) {
      reason += ": the parser could not build a document from the file (\"" +
                std::string(schema::kRefusedUnparsed) + "\")";
    } else {
      reason += " (parseWhiteListedAppsXml returned " + std::to_string(verdict.result) + ")";
    }
    report.add(at, Severity::Error, reason);
  }
  if (doc) xmlFreeDoc(doc);

  std::stable_sort(report.items.begin(), report.items.end(),
                   [](const Diagnostic &a, const Diagnostic &b) { return a.line < b.line; });
  for (const Diagnostic &d : report.items) printDiagnostic(file, d);

  if (dump) {
    printf("%s: the library's log of the load:\n", file.c_str());
    for (const LogLine &line : verdict.loadLog) {
      printf("  %s %s\n", priorityLetter(line.priority), logText(line).c_str());
    }
    if (accepted) {
      printf("%s: the lists as the library holds them:\n", file.c_str());
      for (const LogLine &line : verdict.dumpLog) printf("  %s\n", logText(line).c_str());
    }
  }

  size_t errors = report.count(Severity::Error), warnings = report.count(Severity::Warning),
         notes = report.count(Severity::Note);
  printf("%s: %zu error%s, %zu warning%s, %zu note%s\n", file.c_str(), errors,
         errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s", notes, notes == 1 ? "" : "s");
  if (!accepted) return kExitFailure;
  return strict && warnings ? kExitWarnings : kExitOk;
}

}  // namespace

int check(int argc, char **argv) {
  bool strict = false, dump = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg == "--dump") {
      dump = true;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) files.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      fprintf(stderr, "zan-gt check: unknown option '%s'\n%s", arg.c_str(), kHelp);
      return kExitFailure;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    fprintf(stderr, "zan-gt check: no catalog file given\n%s", kHelp);
    return kExitFailure;
  }
  Library library;
  if (!openLibrary(library)) return kExitFailure;
  int status = kExitOk;
  try {
    for (const std::string &file : files)
      status = std::max(status, checkFile(library, file, strict, dump));
  } catch (const std::exception &e) {
    fprintf(stderr, "zan-gt check: %s\n", e.what());
    return kExitFailure;
  }
  return status;
}

}  // namespace zangt::tool
