/*
 * Turns device records into a text line or JSON, and adds up their counts. counts() reduces a
 * record to a tree of objects with numbers as leaves, and addCounts() sums two such trees, so the
 * same function serves the records of one run and the summaries of several. That works because the
 * keys are the same for each report judged against the same catalog.
 */
#include "check/device_output.h"

#include "catalog/catalog_schema.h"
#include "cli/output.h"

namespace zangt::tool {
namespace {

// An entry's key in the counts: its list and line.
std::string entryKey(WhiteListId list, long line) {
  // The key depends on the catalog and not on the device, so that sums from different reports meet
  // under it. Edited catalogs shift lines, and their counts no longer line up.
  return std::string(schema::kLists[list].name) + ":" + std::to_string(line);
}

// Each number is 0 or 1 for this one report, so a sum reads as a number of devices. An entry
// asking for version 41, on devices at 41, 41 and 52, sums to installed 3, versionCompared 3 and
// versionMatches 2.
Json::Value counts(const DeviceRecord &record) {
  Json::Value counts(Json::objectValue);
  counts["reports"] = 1;
  counts["packagesUnknown"] = record.packagesKnown ? 0 : 1;
  counts["propertiesUnknown"] = record.settings.known ? 0 : 1;
  Json::Value installed(Json::objectValue), compared(Json::objectValue), matches(Json::objectValue);
  for (const InstalledEntry &entry : record.entries) {
    std::string key = entryKey(entry.list, entry.line);
    installed[key] = 1;
    // An entry with no version compared counts as installed alone, which keeps versionCompared the
    // right total to hold versionMatches against.
    if (!entry.matches) continue;
    compared[key] = 1;
    // A mismatch is written as 0 and not left out, so an entry that matches nowhere still shows in
    // the sum.
    matches[key] = *entry.matches ? 1 : 0;
  }
  counts["installed"] = installed;
  counts["versionCompared"] = compared;
  counts["versionMatches"] = matches;
  Json::Value unused(Json::objectValue);
  for (const UnusedList &list : record.unused) unused[schema::kLists[list.list].name] = 1;
  counts["unused"] = unused;
  return counts;
}

}  // namespace

std::string deviceLine(const DeviceRecord &record) {
  std::string line = "device " + record.report + ": ";
  if (record.packagesKnown) {
    line += counted(record.installedPackages, "app", "apps") + " installed";
  } else {
    line += "no package dump (what is installed is unknown)";
  }
  // Returns before settingsText(), as there are no known settings to print.
  if (!record.settings.known)
    return line + "; no system properties (which lists decide is unknown)";
  return line + "; " + settingsText(record.settings);
}

Json::Value deviceJson(const DeviceRecord &record) {
  Json::Value object(Json::objectValue);
  object["report"] = record.report;
  object["packagesKnown"] = record.packagesKnown;
  object["propertiesKnown"] = record.settings.known;
  Json::Value properties(Json::objectValue);
  for (const auto &[name, value] : record.settings.values) {
    // A property without a value becomes JSON null, which keeps it apart from one set to the empty
    // string.
    properties[name]["value"] = value ? Json::Value(*value) : Json::Value();
    properties[name]["from"] = record.settings.origins.at(name);
  }
  object["properties"] = properties;
  // The cast names one of Json::Value's integer types, since size_t may fit several of its
  // constructors equally well.
  object["installedApps"] = Json::UInt64(record.installedPackages);
  Json::Value entries(Json::arrayValue);
  for (const InstalledEntry &entry : record.entries) {
    Json::Value one(Json::objectValue);
    one["line"] = Json::Int64(entry.line);
    one["list"] = schema::kLists[entry.list].name;
    one["package"] = entry.package;
    one["versionCode"] = entry.versionCode;
    // The key comes into being with the first append, so an entry with no users has no "users" at
    // all. "causes" below works the same way.
    for (int32_t user : entry.users) one["users"].append(user);
    if (entry.matches) one["versionMatches"] = *entry.matches;
    entries.append(one);
  }
  object["installedEntries"] = entries;
  Json::Value unused(Json::arrayValue);
  for (const UnusedList &list : record.unused) {
    Json::Value one(Json::objectValue);
    one["list"] = schema::kLists[list.list].name;
    one["line"] = Json::Int64(list.line);
    one["entries"] = Json::UInt64(list.entries);
    for (const std::string &cause : list.causes) one["causes"].append(cause);
    one["effect"] = list.effect;
    unused.append(one);
  }
  object["unusedLists"] = unused;
  object["counts"] = counts(record);
  return object;
}

// Recurses through objects and adds at the leaves. A key has to be of the same kind on both sides:
// a number added to an object can't be converted, and an object added to a number replaces it.
void addCounts(Json::Value &into, const Json::Value &more) {
  if (!more.isObject()) {
    into = Json::Value(into.asInt64() + more.asInt64());
    return;
  }
  if (!into.isObject()) into = Json::Value(Json::objectValue);
  for (const std::string &key : more.getMemberNames()) {
    // The key is created before the recursion, so an empty object in `more` still appears in the
    // sum.
    if (!into.isMember(key))
      into[key] = more[key].isObject() ? Json::Value(Json::objectValue) : Json::Value(0);
    addCounts(into[key], more[key]);
  }
}

// With no records the sum is an empty object, without zero counts.
Json::Value deviceSummary(const std::vector<DeviceRecord> &records) {
  Json::Value sum(Json::objectValue);
  for (const DeviceRecord &record : records) addCounts(sum, counts(record));
  return sum;
}

}  // namespace zangt::tool
