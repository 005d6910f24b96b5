/*
 * Turns finished CheckedFile results into text, JSON or SARIF, without checking anything itself.
 * Text goes through printText one file at a time; the other two go through DocumentStream, whose
 * begin, add and end must be called in that order, because the outer brackets are printed by hand
 * and only the parts between them are built as Json values. The listings are capped per finding
 * kind, while the totals come from the counts kept beside the findings, so a shortened list still
 * reports true numbers. Findings are written in the order they arrive; sorting is done before they
 * get here.
 */
#include "check/check_output.h"

#include <stdio.h>

#include <ctype.h>

#include <iterator>
#include <map>

#include "catalog/catalog_schema.h"
#include "check/device_output.h"
#include "cli/json.h"
#include "cli/output.h"

namespace zangt::tool {
namespace {

// Reads the kept counter and not the length of `findings`, since that list may hold fewer findings
// than were made. The enum's value is the index.
size_t made(const CheckedFile &checked, FindingKind kind) {
  return checked.counts.ofKind[static_cast<size_t>(kind)];
}

size_t made(const CheckedFile &checked, Severity severity) {
  return checked.counts.ofSeverity[static_cast<size_t>(severity)];
}

std::string placeText(const Place &place) {
  std::string text = std::to_string(place.line);
  if (place.column > 0) text += ":" + std::to_string(place.column);
  return text;
}

// Expects `file` to have been through printable already, as printText does once for the whole
// file. The message and the fix are made printable here.
void printFinding(const std::string &file, const Finding &finding) {
  // Indexed by the severity's value, so the order must be that of the enum: error, warning, note.
  // The assertion catches a missing colour but not a wrong order.
  static const Colour kColours[] = {Colour::Red, Colour::Yellow, Colour::Cyan};
  static_assert(std::size(kColours) == kSeverityCount, "a colour for every severity");
  printf("%s:%s: %s %s\n", file.c_str(), placeText(finding.place).c_str(),
         paint(kColours[static_cast<int>(finding.severity)],
               std::string(severityWord(finding.severity)) + ":")
             .c_str(),
         printable(finding.message).c_str());
  if (finding.fix) printf("    fix: %s\n", printable(finding.fix->description).c_str());
}

// At most kFindingsPerKind of each kind, in line order, then one line per kind cut short.
void printFindings(const std::string &file, const CheckedFile &checked) {
  std::map<FindingKind, size_t> shown;
  std::vector<FindingKind> cut;
  for (const Finding &finding : checked.findings) {
    size_t &count = shown[finding.kind];
    // Compares the count before the increment. With a limit of 20, findings 1 to 20 are printed;
    // the 21st makes the count 21, which matches limit + 1 just once, so a kind enters `cut` a
    // single time.
    if (count++ < kFindingsPerKind) {
      printFinding(file, finding);
    } else if (count == kFindingsPerKind + 1) {
      cut.push_back(finding.kind);
    }
  }
  for (FindingKind kind : cut) {
    // The subtraction cannot wrap below zero: a kind is in `cut` only after more than the limit
    // were seen. With 1500 made and a limit of 20, it says 1480 more.
    printf("%s: ... and %zu more %s\n", file.c_str(), made(checked, kind) - kFindingsPerKind,
           specOf(kind).plural);
  }
}

}  // namespace

// Shared by the text output, the JSON "summary" and the closing line of --fix, so the three word
// their totals alike. Zero counts are written out too.
std::string countLine(const CheckedFile &checked) {
  return counted(made(checked, Severity::Error), "error", "errors") + ", " +
         counted(made(checked, Severity::Warning), "warning", "warnings") + ", " +
         counted(made(checked, Severity::Note), "note", "notes");
}

namespace {

// Unreserved characters and '/' as they are; every other byte %-escaped.
std::string uriOf(const std::string &path) {
  std::string uri;
  // Taken as unsigned char because isalnum is undefined for negative values, which the bytes of a
  // UTF-8 name would be where char is signed.
  for (unsigned char c : path) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      // Room for '%', two hex digits and the terminating zero; a space becomes "%20". A multi-byte
      // character is escaped one byte at a time, as URIs require.
      char escape[4];
      snprintf(escape, sizeof escape, "%%%02X", c);
      uri += escape;
    }
  }
  return uri;
}

}  // namespace

// Prints in a fixed order: verdict, devices, findings, the optional log and lists, what the
// library holds, and the count line last. A refused file has no verdict line of its own, because
// its refusal is among the findings.
void printText(const CheckedFile &checked, bool dump) {
  const std::string file = printable(checked.name);
  // An unreadable file has its reason as the first finding, put there by checkCatalog. It goes to
  // stderr and nothing follows on stdout, not even a count line.
  if (!checked.readable) {
    fprintf(stderr, "%s: error: %s\n", file.c_str(),
            printable(checked.findings[0].message).c_str());
    return;
  }
  if (checked.accepted)
    printf("%s: %s\n", file.c_str(), paint(Colour::Green, "accepted by the library").c_str());
  for (const DeviceRecord &record : checked.devices)
    printf("%s: %s\n", file.c_str(), printable(deviceLine(record)).c_str());
  printFindings(file, checked);
  // The load log is shown for a refused file too, where it can help explain the refusal. The lists
  // exist only after a load that succeeded.
  if (dump) {
    printf("%s: the library's log of the load:\n", file.c_str());
    for (const LogLine &line : checked.loadLog)
      printf("  %s %s\n", priorityLetter(line.priority), printable(logText(line)).c_str());
    if (checked.accepted) {
      printf("%s: the lists as the library holds them:\n", file.c_str());
      checked.dumpLog.each(
          [](std::string_view text) { printf("  %s\n", printable(logText(text)).c_str()); });
    }
  }
  if (checked.accepted) {
    // Each list adds its name, its count and a trailing ", ", so the scale list printed after the
    // loop completes the sentence without a special case for the last comma.
    std::string line;
    for (const schema::ListSpec &list : schema::kLists)
      line += std::string(list.name) + " " + counted(checked.entries[list.id], "entry", "entries") +
              ", ";
    printf("%s: %s%s %s\n", file.c_str(), line.c_str(), schema::kScaleListName,
           counted(checked.scaleRecords, "record", "records").c_str());
  }
  printf("%s: %s\n", file.c_str(), countLine(checked).c_str());
}

namespace {

// Offsets and lengths are in bytes of the content that was checked. A length of 0 is an insertion
// and an empty text a deletion: removing a three-byte mark at offset 3 is offset 3, length 3, text
// "".
Json::Value fixJson(const Fix &fix) {
  Json::Value object(Json::objectValue), edits(Json::arrayValue);
  object["description"] = fix.description;
  for (const Edit &edit : fix.edits) {
    Json::Value one(Json::objectValue);
    // The cast selects one Json::Value constructor; size_t can be a distinct type from the
    // library's integer types on some platforms, which makes the call ambiguous.
    one["offset"] = Json::UInt64(edit.offset);
    one["length"] = Json::UInt64(edit.length);
    one["text"] = edit.text;
    edits.append(one);
  }
  object["edits"] = edits;
  return object;
}

// SARIF's fix: one artifact change, a replacement per edit, regions in bytes.
Json::Value sarifFix(const std::string &uri, const Fix &fix) {
  Json::Value object(Json::objectValue), change(Json::objectValue);
  object["description"]["text"] = fix.description;
  change["artifactLocation"]["uri"] = uri;
  for (const Edit &edit : fix.edits) {
    Json::Value replacement(Json::objectValue);
    replacement["deletedRegion"]["byteOffset"] = Json::UInt64(edit.offset);
    replacement["deletedRegion"]["byteLength"] = Json::UInt64(edit.length);
    replacement["insertedContent"]["text"] = edit.text;
    // Appending to a member that does not exist yet creates it as an array, so no array has to be
    // set up first. The same is relied on for "artifactChanges", "locations" and "fixes".
    change["replacements"].append(replacement);
  }
  object["artifactChanges"].append(change);
  return object;
}

// Calls `each` for the first kResultsPerKind findings of every kind, in order, then `rest` once
// for every kind cut short, with the count left out.
template <typename Each, typename Rest>
void cappedFindings(const CheckedFile &checked, Each each, Rest rest) {
  // Works like the cap of the text output but with the larger kResultsPerKind, and leaves the
  // output to its callers. For 1500 findings of one kind, `each` runs 1000 times and `rest` gets
  // 500, after the whole list has been walked.
  std::map<FindingKind, size_t> seen;
  std::vector<FindingKind> cut;
  for (const Finding &finding : checked.findings) {
    size_t &count = seen[finding.kind];
    if (count++ < kResultsPerKind) {
      each(finding);
    } else if (count == kResultsPerKind + 1) {
      cut.push_back(finding.kind);
    }
  }
  for (FindingKind kind : cut) rest(kind, made(checked, kind) - kResultsPerKind);
}

}  // namespace

// Names and messages go in without printable, unlike in the text output, so a program reading the
// document gets the original strings.
Json::Value fileJson(const CheckedFile &checked) {
  Json::Value file(Json::objectValue), findings(Json::arrayValue);
  file["file"] = checked.name;
  file["readable"] = checked.readable;
  file["accepted"] = checked.accepted;
  Json::Value omitted(Json::objectValue);
  cappedFindings(
      checked,
      [&](const Finding &finding) {
        Json::Value object(Json::objectValue);
        object["line"] = Json::Int64(finding.place.line);
        // Left out when unknown, so that a reader does not take 0 for a real column.
        if (finding.place.column > 0) object["column"] = Json::Int64(finding.place.column);
        object["severity"] = severityWord(finding.severity);
        object["kind"] = specOf(finding.kind).rule;
        object["message"] = finding.message;
        if (finding.fix) object["fix"] = fixJson(*finding.fix);
        findings.append(object);
      },
      [&](FindingKind kind, size_t count) { omitted[specOf(kind).rule] = Json::UInt64(count); });
  file["findings"] = findings;
  // Present only when some kind was cut short. A reader can therefore take its absence to mean
  // that no kind went over the cap.
  if (!omitted.empty()) file["omitted"] = omitted;
  if (checked.accepted) {
    Json::Value held(Json::objectValue);
    for (const schema::ListSpec &list : schema::kLists)
      held[list.name] = Json::UInt64(checked.entries[list.id]);
    held[schema::kScaleListName] = Json::UInt64(checked.scaleRecords);
    file["held"] = held;
  }
  // Totals over everything found, so they can exceed the length of "findings"; the difference is
  // what "omitted" counts.
  file["errors"] = Json::UInt64(made(checked, Severity::Error));
  file["warnings"] = Json::UInt64(made(checked, Severity::Warning));
  file["notes"] = Json::UInt64(made(checked, Severity::Note));
  if (!checked.devices.empty()) {
    Json::Value devices(Json::arrayValue);
    for (const DeviceRecord &record : checked.devices) devices.append(deviceJson(record));
    file["devices"] = devices;
    file["deviceSummary"] = deviceSummary(checked.devices);
  }
  file["summary"] = countLine(checked);
  file["status"] = checked.status;
  return file;
}

// Prints the head and leaves its array open for add. It must run once, before the first add.
void DocumentStream::begin() {
  if (!sarif_) {
    printf("{\n  \"files\" : [\n");
    return;
  }
  Json::Value driver(Json::objectValue), rules(Json::arrayValue);
  driver["name"] = "zan-gt";
  driver["version"] = ZAN_GT_VERSION;
  driver["informationUri"] = ZAN_GT_INFORMATION_URI;
  // Rules are written in table order, and add uses the kind's enum value as "ruleIndex". The table
  // must therefore follow the enum, or results would point at another kind's rule.
  for (const KindSpec &spec : kFindingKinds) {
    Json::Value rule(Json::objectValue);
    rule["id"] = spec.rule;
    rule["shortDescription"]["text"] = spec.description;
    rules.append(rule);
  }
  driver["rules"] = rules;
  Json::Value tool(Json::objectValue);
  tool["driver"] = driver;
  // The log and its one run are written open: the results follow as they are found.
  printf(
      "{\n  \"$schema\" : \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
      "  \"version\" : \"2.1.0\",\n  \"runs\" : [ {\n  \"tool\" : %s,\n  \"results\" : [\n",
      jsonText(tool).c_str());
}

// In JSON a call writes one element for the file. In SARIF it writes one per finding, plus one per
// kind cut short, so a file without findings adds nothing.
void DocumentStream::add(const CheckedFile &checked) {
  if (!sarif_) {
    // The comma goes before an element, not after it, since the last one is not known in advance
    // and JSON allows no trailing comma. `first_` lasts across calls, so the separation also holds
    // between files.
    printf("%s%s", first_ ? "" : ",\n", jsonText(fileJson(checked)).c_str());
    first_ = false;
    return;
  }
  const std::string uri = uriOf(checked.name);
  auto emit = [&](const Json::Value &result) {
    printf("%s%s", first_ ? "" : ",\n", jsonText(result).c_str());
    first_ = false;
  };
  // A null place yields a location that names the file without a region, used for the results that
  // stand for many findings at once.
  auto located = [&](Json::Value &result, const Place *place) {
    Json::Value location(Json::objectValue);
    Json::Value &physical = location["physicalLocation"];
    physical["artifactLocation"]["uri"] = uri;
    if (place) {
      physical["region"]["startLine"] = Json::Int64(place->line);
      if (place->column > 0) physical["region"]["startColumn"] = Json::Int64(place->column);
    }
    result["locations"].append(location);
  };
  cappedFindings(
      checked,
      [&](const Finding &finding) {
        Json::Value result(Json::objectValue);
        result["ruleId"] = specOf(finding.kind).rule;
        result["ruleIndex"] = static_cast<int>(finding.kind);
        // The words error, warning and note are also SARIF's own level names, so they need no
        // translation.
        result["level"] = severityWord(finding.severity);
        result["message"]["text"] = finding.message;
        located(result, &finding.place);
        if (finding.fix) result["fixes"].append(sarifFix(uri, *finding.fix));
        emit(result);
      },
      [&](FindingKind kind, size_t count) {
        Json::Value result(Json::objectValue);
        result["ruleId"] = specOf(kind).rule;
        result["ruleIndex"] = static_cast<int>(kind);
        // SARIF wants level "none" on a result whose kind is not "fail", so these two values
        // belong together.
        result["kind"] = "informational";
        result["level"] = "none";
        result["message"]["text"] =
            "... and " + std::to_string(count) + " more " + specOf(kind).plural;
        located(result, nullptr);
        emit(result);
      });
}

void DocumentStream::end() {
  // Closes what begin opened: for JSON the file array and the document, for SARIF the results, the
  // run, the array of runs and the log.
  printf(sarif_ ? "\n  ]\n} ]\n}\n" : "\n  ]\n}\n");
  fflush(stdout);
}

}  // namespace zangt::tool
