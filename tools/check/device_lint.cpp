/*
 * Judges one accepted catalog against a set of bug reports. lintDevices makes a record for each
 * report, then goes through the devices for lists that decide nothing there, then through the
 * catalog's entries, tallying over the reports who has the package and at which version. `records`
 * and `devices.reports` run in parallel: index r names the same device in both, so neither may be
 * reordered or shortened alone. Device findings are added as they are met, while an entry's wait
 * until its tally covers all the reports.
 */
#include "check/device_lint.h"

#include <algorithm>

#include "catalog/catalog_schema.h"
#include "cli/output.h"
#include "probe/device_use.h"
#include "xml/catalog_nodes.h"
#include "xml/catalog_parse.h"

namespace zangt::tool {
namespace {

// The most reports a finding names; the rest it counts.
constexpr size_t kReportsNamed = 3;

std::string devicesText(size_t count) { return counted(count, "device", "devices"); }

// "a.txt, user 0; b.txt, users 0, 10", the first kReportsNamed, then how many more.
std::string namedReports(const std::vector<std::pair<std::string, std::string>> &named) {
  std::string text;
  for (size_t k = 0; k < named.size() && k < kReportsNamed; ++k)
    text += (k ? "; " : "") + named[k].first + ", " + named[k].second;
  // With five reports the first three are named and the text ends in "; and 2 more".
  if (named.size() > kReportsNamed)
    text += "; and " + std::to_string(named.size() - kReportsNamed) + " more";
  return text;
}

// The line of each list's first element in the tool's own reading, 0 when none.
void listLines(xmlDoc *doc, long (&lines)[kWhiteListCount]) {
  std::fill(std::begin(lines), std::end(lines), 0);
  xmlNode *root = doc ? xmlDocGetRootElement(doc) : nullptr;
  for (xmlNode *list = root ? root->children : nullptr; list; list = list->next) {
    int id = isElement(list) ? listIdOf(list) : -1;
    // 0 doubles as "not seen yet", so a list written twice keeps its first line. The test for a
    // negative id comes first because the id indexes the array.
    if (id >= 0 && !lines[id]) lines[id] = elementLine(list);
  }
}

// What one entry finds over every report: who has its package, at which version.
struct EntryTally {
  std::vector<std::pair<std::string, std::string>> installed;                      // report, users
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> missed;  // by version
  // Of `compared`, the reports whose installed version the entry matches.
  size_t matching = 0;
  // Stays 0 when the list compares no version, or the entry's VersionCode is missing or empty.
  size_t compared = 0;
};

// Makes at most one finding from the finished tally. Without a single package dump it makes none,
// since a package can't be called missing from devices whose apps are unknown.
void entryFindings(const ListEntry &entry, WhiteListId id, const EntryTally &tally,
                   size_t knownDevices, Report &report) {
  Place at{entry.line, 0};
  if (!knownDevices) return;
  if (tally.installed.empty()) {
    std::string where =
        knownDevices == 1 ? "the device" : "any of the " + devicesText(knownDevices);
    report.add(at, Severity::Note,
               quoted(entry.package) + " is not installed on " + where +
                   " reported (it may be for a later install): the " + schema::kLists[id].name +
                   " entry acts on none of them",
               FindingKind::NotInstalled);
    return;
  }
  // This return also guards the dereference of entry.version below: `compared` is above 0 only for
  // an entry with a VersionCode.
  if (!tally.compared || tally.matching == tally.compared) return;
  std::string versions;
  // The map orders the versions as text, so 10 comes before 9.
  for (const auto &[version, named] : tally.missed) {
    versions += (versions.empty() ? "" : ", ") + quoted(version) + " on " +
                devicesText(named.size()) + " (" + namedReports(named) + ")";
  }
  std::string given = std::string(schema::kVersionCode) + " " + quotedHead(*entry.version);
  // No match at all makes the entry idle on these devices, a warning. A partial match is a note,
  // as the entry still acts on some of them.
  if (!tally.matching) {
    report.add(at, Severity::Warning,
               given + " matches no installed version of " + quoted(entry.package) +
                   ": installed is " + versions + ", so the entry never acts there",
               FindingKind::InstalledVersion);
  } else {
    report.add(at, Severity::Note,
               given + " matches on " + std::to_string(tally.matching) + " of " +
                   devicesText(tally.compared) + " with " + quoted(entry.package) +
                   " installed; elsewhere installed is " + versions,
               FindingKind::InstalledVersion);
  }
}

// Each cause must be a key of the record's settings, as at() throws for an unknown name.
void unusedFinding(const DeviceRecord &record, const UnusedList &unused, Report &report) {
  std::string properties, would;
  for (const std::string &name : unused.causes) {
    properties +=
        (properties.empty() ? "" : ", ") + settingText(name, record.settings.values.at(name));
    would += (would.empty() ? "" : " and ") + decidingValueText(name);
  }
  report.add({unused.line, 0}, Severity::Warning,
             std::string(schema::kLists[unused.list].name) + " decides nothing on the device of " +
                 record.report + " (" + properties +
                 "): the library gives a string it lists what " + "it gives any other (" +
                 unused.effect + "); its " + counted(unused.entries, "entry acts", "entries act") +
                 " only with " + would,
             FindingKind::UnusedOnDevice);
}

}  // namespace

// Leaves `entries` and `unused` empty for lintDevices to fill. A report without a package dump
// still gets a record, with packagesKnown false.
DeviceRecord deviceRecord(const DeviceReport &report,
                          const std::map<std::string, std::string> &set) {
  DeviceRecord record;
  record.report = report.name;
  record.packagesKnown = report.facts.packageDump;
  record.installedPackages = report.facts.installedFor.size();
  record.settings = reportSettings(
      report, set,
      std::vector<std::string>(std::begin(kDecidingProperties), std::end(kDecidingProperties)));
  return record;
}

// `content`, `held` and `doc` must be of the same catalog: the findings join the entries of one
// with the lines of another.
void lintDevices(Library &library, const DeviceLint &devices, const std::string &content,
                 const LibraryCatalog &held, xmlDoc *doc, Report &report,
                 std::vector<DeviceRecord> &records) {
  long lines[kWhiteListCount];
  listLines(doc, lines);
  records.clear();
  for (const DeviceReport &device : devices.reports)
    records.push_back(deviceRecord(device, devices.set));
  size_t knownDevices = 0;
  for (const DeviceRecord &record : records) knownDevices += record.packagesKnown;
  // One asker serves all the devices, since the catalog stays the same and just the property
  // values change.
  DeviceUseAsker asker(library, content, held);
  for (size_t r = 0; r < records.size(); ++r) {
    DeviceRecord &record = records[r];
    if (!record.packagesKnown)
      report.add({1, 0}, Severity::Note,
                 record.report +
                     " holds no package dump: what its device has installed is "
                     "unknown, and it counts for no entry below",
                 FindingKind::DeviceUnknown);
    if (!record.settings.known) {
      report.add({1, 0}, Severity::Note,
                 record.report +
                     " lists no system properties: which lists its device uses is "
                     "unknown (--set NAME=VALUE gives them)",
                 FindingKind::DeviceUnknown);
      // Skips the list check alone. The device still counts in the entry pass below if its
      // packages are known.
      continue;
    }
    DeviceUse use = asker.use(record.settings.values);
    for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
      const ListUse &list = use.lists[id];
      // An empty list has no entries to be idle, so it gives neither a record nor a finding.
      if (list.decides || held.lists[id].empty()) continue;
      record.unused.push_back({id, lines[id], held.lists[id].size(), list.causes, list.effect});
      unusedFinding(record, record.unused.back(), report);
    }
  }
  // Entries are the outer loop and devices the inner one, so that an entry gets one finding for
  // the whole fleet instead of one per device.
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    bool comparesVersion = schema::comparesVersion(schema::kLists[id]);
    for (const ListEntry &entry : held.lists[id]) {
      EntryTally tally;
      for (size_t r = 0; r < records.size(); ++r) {
        const DeviceFacts &facts = devices.reports[r].facts;
        auto users = facts.installedFor.find(entry.package);
        if (!records[r].packagesKnown || users == facts.installedFor.end()) continue;
        auto version = facts.versionCodes.find(entry.package);
        // A package without a version code in the report is still recorded as installed, with an
        // empty version.
        std::string installed = version == facts.versionCodes.end() ? "" : version->second.value;
        std::string who = usersText(users->second);
        tally.installed.push_back({records[r].report, who});
        InstalledEntry seen{entry.line, id, entry.package, installed, users->second, std::nullopt};
        // An empty VersionCode matches nothing anywhere: the catalog's own finding says so.
        if (comparesVersion && entry.version && !entry.version->empty()) {
          seen.matches = fieldMatches(entry.version, installed.c_str());
          ++tally.compared;
          // For a VersionCode of 41 and devices at 41, 41 and 52, `compared` ends at 3, `matching`
          // at 2, and `missed` holds the third device under 52, which gives the note "matches on 2
          // of 3 devices".
          tally.matching += *seen.matches;
          if (!*seen.matches) tally.missed[installed].push_back({records[r].report, who});
        }
        // Recorded whether or not a version was compared. The move comes last because seen.matches
        // is read above.
        records[r].entries.push_back(std::move(seen));
      }
      entryFindings(entry, id, tally, knownDevices, report);
    }
  }
}

}  // namespace zangt::tool
