#include "catalog_lint.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "catalog/catalog_schema.h"
#include "output.h"
#include "suggestions.h"

namespace zangt::tool {
namespace {

using schema::kLists;
using schema::kScaleAttributes;

const std::vector<std::string> kListNames = [] {
  std::vector<std::string> list;
  for (const schema::ListSpec &spec : kLists) list.push_back(spec.name);
  return list;
}();
const std::vector<std::string> kEntryAttributes(std::begin(schema::kEntryAttributes),
                                                std::end(schema::kEntryAttributes));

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
      if (end == start || (end && *end)) {
        report_.add(at, Severity::Warning,
                    std::string(kScaleAttributes[type]) + " " + quoted(*text) +
                        " does not read fully as a number: the host gets " + formatFloat(value));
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

}  // namespace

std::vector<long> linesOf(const std::string &content, const std::string &needle) {
  std::vector<long> lines;
  for (size_t at = content.find(needle); at != std::string::npos;
       at = content.find(needle, at + 1)) {
    lines.push_back(lineOfOffset(content, at));
  }
  return lines;
}

ParsedCatalog::~ParsedCatalog() {
  if (doc) xmlFreeDoc(doc);
}

void parseCatalog(const std::string &content, const std::string &file, ParsedCatalog &parsed) {
  // Collect the complaints for this read only, then hand back whatever handler was there.
  xmlStructuredErrorFunc previous = xmlStructuredError;
  void *previousContext = xmlStructuredErrorContext;
  xmlSetStructuredErrorFunc(&parsed.errors, collectError);
  // Big lines only keep line numbers past 65535 right.
  parsed.doc = xmlReadMemory(content.data(), static_cast<int>(content.size()), file.c_str(),
                             "UTF-8", XML_PARSE_RECOVER | XML_PARSE_BIG_LINES);
  xmlSetStructuredErrorFunc(previousContext, previous);
}

void reportParseErrors(const std::vector<ParseError> &errors, bool accepted, Report &report) {
  for (const ParseError &e : errors) {
    std::string message = e.message;
    if (e.code == XML_ERR_UNDECLARED_ENTITY || e.code == XML_WAR_UNDECLARED_ENTITY) {
      message += ": the reference is dropped from the text";
    }
    report.add(e.line > 0 ? e.line : 1, accepted ? Severity::Warning : Severity::Error,
               (accepted ? "malformed markup, repaired by the parser: " : "") + message);
  }
}

void lintCatalog(xmlDoc *doc, const std::string &content, Report &report) {
  Linter(content, report).lint(doc);
}

}  // namespace zangt::tool
