/*
 * Narrows a catalog diff to the apps installed on the reported devices and finds which devices get
 * a different answer. It works in four steps: settle each report's properties, collect the strings
 * to ask, have the library answer them under both catalogs, then compare the answers app by app.
 * The steps share the answers maps, and properties runs parallel to reports, so each report must
 * add exactly one element.
 */
#include "diff/device_diff.h"

#include <iterator>
#include <set>

#include "probe/device_properties.h"
#include "probe/device_session.h"
#include "probe/device_use.h"
#include "probe/library_verdict.h"

namespace zangt::tool {
namespace {

// The strings the system process would send about a change's app on a device at `version`:
// one per pattern that decides the change.
std::vector<std::string> changeStrings(const AppChange &change, const std::string &version) {
  // The version is the device's, not the pattern's, so an entry for another version is asked about
  // with the installed one and may well change nothing.
  std::vector<std::string> strings;
  for (const std::vector<Pattern> *side : {&change.removed, &change.added})
    for (const Pattern &pattern : *side)
      strings.push_back(callerString(change.list, change.package, pattern.activity, version));
  return strings;
}

}  // namespace

DeviceDiff diffOnDevices(Library &library, const std::string (&content)[2],
                         const LibraryCatalog (&catalogs)[2], const CatalogDiff &diff,
                         const std::vector<DeviceReport> &reports,
                         const std::map<std::string, std::string> &set) {
  const std::vector<std::string> names(std::begin(kDecidingProperties),
                                       std::end(kDecidingProperties));
  std::vector<DeviceProperties> properties;
  DeviceDiff result;
  for (const DeviceReport &report : reports) {
    ReportSettings settings = reportSettings(report, set, names);
    if (!report.facts.packageDump)
      result.notes.push_back(report.name +
                             " holds no package dump: no app counts as installed on it");
    if (!settings.known)
      result.notes.push_back(report.name +
                             " lists no system properties: asked as a device where every list "
                             "decides (--set NAME=VALUE gives them)");
    // An unknown report still gets a set of properties, which keeps properties[r] lined up with
    // reports[r].
    properties.push_back(settings.known ? settings.values : everyListDeciding());
  }
  // Each answer the library gives, by properties, catalog and (list, string): asked in one
  // session per set of properties and catalog.
  using Answers = std::map<std::pair<WhiteListId, std::string>, std::string>;
  // Index 0 is the old catalog and 1 the new. Devices with equal properties share a key, and so a
  // session, and a string they both need is asked once.
  std::map<DeviceProperties, Answers> answers[2];
  for (size_t r = 0; r < reports.size(); ++r) {
    const DeviceFacts &facts = reports[r].facts;
    for (const AppChange &change : diff.apps) {
      auto version = facts.versionCodes.find(change.package);
      // Without a version code there is no string to ask, so the device is passed over, here and
      // in the last loop alike.
      if (!facts.installedFor.count(change.package) || version == facts.versionCodes.end())
        continue;
      for (const std::string &text : changeStrings(change, version->second.value))
        for (auto &side : answers) side[properties[r]][{change.list, text}];
    }
  }
  // Chosen with both catalogs in view, so that one string serves the sessions of both.
  std::string reset = unlistedString(catalogs[0], kResolutionOverrideApps, &catalogs[1]);
  for (int k = 0; k < 2; ++k) {
    for (auto &entry : answers[k]) {
      // Named, not bound: clang lets no lambda capture a structured binding.
      auto &asked = entry.second;
      SessionAsk ask{.debugLog = false};
      ask.device = &entry.first;
      withLoadedCatalog(library, content[k], ask, [&](const Verdict &, DeviceSession &session) {
        // The answers are written in place through the reference, while the session is open.
        for (auto &[question, effect] : asked)
          effect = callerEffect(session, question.first, question.second, reset);
      });
    }
  }
  result.diff = diff;
  result.diff.apps.clear();
  for (const AppChange &change : diff.apps) {
    std::vector<std::string> changed;
    bool installed = false;
    for (size_t r = 0; r < reports.size(); ++r) {
      const DeviceFacts &facts = reports[r].facts;
      auto users = facts.installedFor.find(change.package);
      auto version = facts.versionCodes.find(change.package);
      if (users == facts.installedFor.end() || version == facts.versionCodes.end()) continue;
      installed = true;
      for (const std::string &text : changeStrings(change, version->second.value)) {
        std::pair<WhiteListId, std::string> question{change.list, text};
        // Both keys exist already because the collecting loop built the same strings; a string
        // missed there would be created empty on both sides and pass as unchanged.
        if (answers[0][properties[r]][question] == answers[1][properties[r]][question]) continue;
        changed.push_back(reports[r].name + " (" + usersText(users->second) + ")");
        // One differing string is enough, and stopping here names a device at most once per
        // change.
        break;
      }
    }
    // An app that no device has is dropped, but one that is installed with unchanged answers stays
    // with an empty list. The two push_backs go together, so devices[i] belongs to diff.apps[i].
    if (!installed) continue;
    result.diff.apps.push_back(change);
    result.devices.push_back(std::move(changed));
  }
  return result;
}

}  // namespace zangt::tool
