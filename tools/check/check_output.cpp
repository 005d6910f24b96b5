#include "check/check_output.h"

#include <stdio.h>

#include <ctype.h>

#include <iterator>
#include <map>

#include "catalog/catalog_schema.h"
#include "cli/output.h"

namespace zangt::tool {
namespace {

std::string placeText(const Place &place) {
  std::string text = std::to_string(place.line);
  if (place.column > 0) text += ":" + std::to_string(place.column);
  return text;
}

void printFinding(const std::string &file, const Finding &finding) {
  static const Colour kColours[] = {Colour::Red, Colour::Yellow, Colour::Cyan};
  printf("%s:%s: %s %s\n", file.c_str(), placeText(finding.place).c_str(),
         paint(kColours[static_cast<int>(finding.severity)],
               std::string(severityWord(finding.severity)) + ":")
             .c_str(),
         printable(finding.message).c_str());
}

// At most kFindingsPerKind of each kind, in line order, then one line per kind cut short.
void printFindings(const std::string &file, const std::vector<Finding> &findings) {
  std::map<FindingKind, size_t> shown;
  std::vector<FindingKind> cut;
  for (const Finding &finding : findings) {
    size_t &count = shown[finding.kind];
    if (count++ < kFindingsPerKind) {
      printFinding(file, finding);
    } else if (count == kFindingsPerKind + 1) {
      cut.push_back(finding.kind);
    }
  }
  for (FindingKind kind : cut) {
    printf("%s: ... and %zu more %s\n", file.c_str(), shown[kind] - kFindingsPerKind,
           specOf(kind).plural);
  }
}

std::string countLine(const CheckedFile &checked) {
  return counted(countOf(checked.findings, Severity::Error), "error", "errors") + ", " +
         counted(countOf(checked.findings, Severity::Warning), "warning", "warnings") + ", " +
         counted(countOf(checked.findings, Severity::Note), "note", "notes");
}

// Unreserved characters and '/' as they are; every other byte %-escaped.
std::string uriOf(const std::string &path) {
  std::string uri;
  for (unsigned char c : path) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      char escape[4];
      snprintf(escape, sizeof escape, "%%%02X", c);
      uri += escape;
    }
  }
  return uri;
}

}  // namespace

void printText(const CheckedFile &checked, bool dump) {
  const std::string file = printable(checked.name);
  if (!checked.readable) {
    fprintf(stderr, "%s: error: %s\n", file.c_str(),
            printable(checked.findings[0].message).c_str());
    return;
  }
  if (checked.accepted)
    printf("%s: %s\n", file.c_str(), paint(Colour::Green, "accepted by the library").c_str());
  printFindings(file, checked.findings);
  if (dump) {
    printf("%s: the library's log of the load:\n", file.c_str());
    for (const LogLine &line : checked.loadLog)
      printf("  %s %s\n", priorityLetter(line.priority), printable(logText(line)).c_str());
    if (checked.accepted) {
      printf("%s: the lists as the library holds them:\n", file.c_str());
      for (const LogLine &line : checked.dumpLog)
        printf("  %s\n", printable(logText(line)).c_str());
    }
  }
  if (checked.accepted) {
    std::string line;
    for (const schema::ListSpec &list : schema::kLists)
      line += std::string(list.name) + " " + counted(checked.entries[list.id], "entry", "entries") +
              ", ";
    printf("%s: %s%s %s\n", file.c_str(), line.c_str(), schema::kScaleListName,
           counted(checked.scaleRecords, "record", "records").c_str());
  }
  printf("%s: %s\n", file.c_str(), countLine(checked).c_str());
}

Json::Value checkJson(const std::vector<CheckedFile> &files) {
  Json::Value document(Json::objectValue), all(Json::arrayValue);
  for (const CheckedFile &checked : files) {
    Json::Value file(Json::objectValue), findings(Json::arrayValue);
    file["file"] = checked.name;
    file["readable"] = checked.readable;
    file["accepted"] = checked.accepted;
    for (const Finding &finding : checked.findings) {
      Json::Value object(Json::objectValue);
      object["line"] = Json::Int64(finding.place.line);
      if (finding.place.column > 0) object["column"] = Json::Int64(finding.place.column);
      object["severity"] = severityWord(finding.severity);
      object["kind"] = specOf(finding.kind).rule;
      object["message"] = finding.message;
      findings.append(object);
    }
    file["findings"] = findings;
    if (checked.accepted) {
      Json::Value held(Json::objectValue);
      for (const schema::ListSpec &list : schema::kLists)
        held[list.name] = Json::UInt64(checked.entries[list.id]);
      held[schema::kScaleListName] = Json::UInt64(checked.scaleRecords);
      file["held"] = held;
    }
    file["errors"] = Json::UInt64(countOf(checked.findings, Severity::Error));
    file["warnings"] = Json::UInt64(countOf(checked.findings, Severity::Warning));
    file["notes"] = Json::UInt64(countOf(checked.findings, Severity::Note));
    file["summary"] = countLine(checked);
    file["status"] = checked.status;
    all.append(file);
  }
  document["files"] = all;
  return document;
}

Json::Value checkSarif(const std::vector<CheckedFile> &files) {
  Json::Value driver(Json::objectValue), rules(Json::arrayValue), results(Json::arrayValue);
  driver["name"] = "zan-gt";
  driver["version"] = ZAN_GT_VERSION;
  for (const KindSpec &spec : kFindingKinds) {
    Json::Value rule(Json::objectValue);
    rule["id"] = spec.rule;
    rule["shortDescription"]["text"] = spec.description;
    rules.append(rule);
  }
  driver["rules"] = rules;
  for (const CheckedFile &checked : files) {
    for (const Finding &finding : checked.findings) {
      Json::Value result(Json::objectValue), location(Json::objectValue);
      result["ruleId"] = specOf(finding.kind).rule;
      result["ruleIndex"] = static_cast<int>(finding.kind);
      result["level"] = severityWord(finding.severity);
      result["message"]["text"] = finding.message;
      Json::Value &physical = location["physicalLocation"];
      physical["artifactLocation"]["uri"] = uriOf(checked.name);
      physical["region"]["startLine"] = Json::Int64(finding.place.line);
      if (finding.place.column > 0)
        physical["region"]["startColumn"] = Json::Int64(finding.place.column);
      result["locations"].append(location);
      results.append(result);
    }
  }
  Json::Value run(Json::objectValue), log(Json::objectValue);
  run["tool"]["driver"] = driver;
  run["results"] = results;
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"].append(run);
  return log;
}

}  // namespace zangt::tool
