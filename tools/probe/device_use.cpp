/*
 * Puts the effect of a library call into words and compares two of them per list, one for a string
 * the list holds and one for a string it does not; differing words mean the list decides.
 * DeviceUseAsker::use takes these results from decisions(), which loads the catalog once per
 * distinct set of properties, then asks again with some properties switched to the values of
 * everyListDeciding() to find the causes. The questions of one load share a session, so each must
 * leave the journal, the daemon's messages and the log empty for the next.
 */
#include "probe/device_use.h"

#include <set>

#include "catalog/catalog_schema.h"
#include "cli/output.h"
#include "probe/library_verdict.h"
#include "probe/scale_answers.h"

namespace zangt::tool {
namespace {

// How many entries of a list are tried for a string it holds: an entry with an empty field
// holds none, and a list whose first entries all have one is rare.
constexpr size_t kEntriesTried = 16;
// What stands for a field an entry leaves null (any text matches it).
constexpr const char kAnyActivity[] = "zan.gt.AnyActivity";
constexpr const char kAnyVersion[] = "1";

// A second argument of -1 is not counted as an apply. Calls carrying 7 and then 9 give "profile
// 7", then "profile 7, 9", and finally "profile 7, 9 applied".
std::string profileCalls(const std::vector<PerfCall> &calls) {
  std::string applied;
  for (const PerfCall &call : calls) {
    if (call.function == "perf_lock_use_profile" && call.arguments.size() == 2 &&
        call.arguments[1] != -1)
      applied += (applied.empty() ? "profile " : ", ") + std::to_string(call.arguments[1]);
  }
  return applied.empty() ? "no profile applied" : applied + " applied";
}

// The last call that carries a request value wins; calls without one leave the text as it was.
std::string requestValue(const std::vector<PerfCall> &calls) {
  std::string value = "no request";
  for (const PerfCall &call : calls) {
    if (std::optional<int> asked = networkRequestValue(call))
      value = "request value " + std::to_string(*asked);
  }
  return value;
}

std::string threadWrites(DeviceSession &device, const std::string &flattened) {
  SpawnedChild child = device.spawnProcess(1);
  // Without a process there is nothing to see: an answer that differs from every other, so
  // that the list is taken to decide.
  if (child.pid < 0) return "no process for " + flattened + ": " + child.failure;
  // processStart also ends the child, so each question needs a spawn of its own.
  ProcessStartSeen seen = device.processStart(flattened.c_str(), child.pid);
  // Writes are counted rather than contents compared, so a write that leaves the same text still
  // shows.
  int writes = 0;
  for (const ThreadFileSeen &thread : seen.threads) writes += thread.writes;
  return writes ? "threads grouped" : "threads not grouped";
}

std::string scaleValues(DeviceSession &device, const std::string &flattened) {
  float scales[schema::kScaleTypeCount];
  if (!device.scales(flattened.c_str(), scales)) return "no scale written";
  std::string values = "scales";
  // A type the library left alone prints as "-", so writing only some of the types reads
  // differently from writing them all.
  for (float scale : scales) values += " " + (isUntouched(scale) ? "-" : formatFloat(scale));
  return values;
}

bool usable(const Field &field) { return !field || !field->empty(); }

std::string shaped(WhiteListId id, const std::string &package, const std::string &activity,
                   const std::string &version) {
  // One required token gives "pkg", two give "pkg/activity", three give "pkg/activity/version";
  // arguments beyond the count are ignored.
  int tokens = static_cast<int>(schema::kLists[id].required);
  return package + (tokens > 1 ? "/" + activity : "") + (tokens > 2 ? "/" + version : "");
}

}  // namespace

std::string callerEffect(DeviceSession &device, WhiteListId id, const std::string &flattened,
                         const std::string &unlisted) {
  std::string effect;
  int flags = 0;
  switch (id) {
    case kResolutionOverrideApps:
      device.start(flattened.c_str(), &flags);
      effect = flags & 1 ? "flag bit 0 set" : "no flag set";
      break;
    case kGameTriggerApps:
      device.start(unlisted.c_str(), &flags);
      // Throws away the calls made for `unlisted`, so that the next take holds only what
      // `flattened` caused.
      device.takePerfCalls();
      device.start(flattened.c_str(), &flags);
      effect = profileCalls(device.takePerfCalls());
      break;
    case kGameColocateApps:
      effect = threadWrites(device, flattened);
      break;
    case kAnimTriggerApps:
      effect = scaleValues(device, flattened);
      break;
    case kNetTriggerApps:
      device.takePerfCalls();
      device.network(0, 0, flattened.c_str());
      effect = requestValue(device.takePerfCalls());
      break;
  }
  // Whatever this question left behind would otherwise be taken for an effect of the next one.
  device.takePerfCalls();
  device.takeDaemonMessages();
  takeLog();
  return effect;
}

std::string listedString(DeviceSession &device, const LibraryCatalog &lists, WhiteListId id) {
  size_t tried = 0;
  for (const ListEntry &entry : lists.lists[id]) {
    // Entries skipped below count towards the limit too, so a long list of unusable entries ends
    // the search early with "".
    if (++tried > kEntriesTried) break;
    int tokens = static_cast<int>(schema::kLists[id].required);
    if (entry.package.empty() || (tokens > 1 && !usable(entry.activity)) ||
        (tokens > 2 && !usable(entry.version)))
      continue;
    std::string flattened = shaped(id, entry.package, entry.activity.value_or(kAnyActivity),
                                   entry.version.value_or(kAnyVersion));
    // The string is built from the tool's own copy of the entries, so the library has the final
    // word on whether it is listed.
    bool listed = device.isListed(flattened.c_str(), id);
    takeLog();
    if (listed) return flattened;
  }
  return "";
}

std::string unlistedString(const LibraryCatalog &lists, WhiteListId id,
                           const LibraryCatalog *also) {
  // Packages of every list are gathered, not just those of `id`, because decisions() uses one
  // list's unlisted string to reset the profile while asking about another.
  std::set<std::string> packages;
  for (const LibraryCatalog *catalog : {&lists, also}) {
    if (!catalog) continue;
    for (const std::vector<ListEntry> &list : catalog->lists)
      for (const ListEntry &entry : list) packages.insert(entry.package);
  }
  // If the catalog holds "zan.gt.unlisted", the result is "zan.gt.unlisted0", and so on until a
  // name is free; the set is finite, so this ends.
  std::string package = "zan.gt.unlisted";
  while (packages.count(package)) package += "0";
  return shaped(id, package, "zan.gt.Unlisted", "0");
}

std::string callerString(WhiteListId id, const std::string &package, const Field &activity,
                         const std::string &version) {
  return shaped(id, package, activity.value_or(kAnyActivity), version);
}

DeviceProperties everyListDeciding() {
  return {{kGamedModeProperty, std::nullopt},
          {kPerfLockLibraryProperty, std::string(kStubName)},
          {kGameProfileProperty, std::string("1")},
          {kColocateProperty, std::nullopt}};
}

std::string decidingValueText(const std::string &property) {
  if (property == kPerfLockLibraryProperty) return property + " naming a library";
  return property + (everyListDeciding().at(property) ? " set" : " unset");
}

// Only references to the library, the content and the lists are kept, so all three must outlive
// this object.
DeviceUseAsker::DeviceUseAsker(Library &library, const std::string &content,
                               const LibraryCatalog &lists)
    : library_(library), content_(content), lists_(lists) {
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) unlisted_[id] = unlistedString(lists, id);
}

// The returned reference stays valid while later calls add entries, since inserting into a
// std::map moves no element; use() relies on this when it holds one result and asks for others.
const DeviceUseAsker::Decisions &DeviceUseAsker::decisions(const DeviceProperties &properties) {
  auto known = asked_.find(properties);
  if (known != asked_.end()) return known->second;
  Decisions made;
  SessionAsk ask{.debugLog = false};
  ask.device = &properties;
  const std::string &reset = unlisted_[kResolutionOverrideApps];
  withLoadedCatalog(library_, content_, ask, [&](const Verdict &, DeviceSession &device) {
    for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
      std::string listed = listedString(device, lists_, id);
      if (listed.empty()) {
        made.decides[id] = true;  // nothing to ask: the catalog's own findings say why
        continue;
      }
      const std::string &unlisted = unlisted_[id];
      std::string effect = callerEffect(device, id, listed, reset);
      // The unlisted string's effect is the one kept: when the list does not decide, the listed
      // string's effect is the same words.
      made.effects[id] = callerEffect(device, id, unlisted, reset);
      made.decides[id] = effect != made.effects[id];
    }
  });
  return asked_.emplace(properties, std::move(made)).first->second;
}

DeviceUse DeviceUseAsker::use(const DeviceProperties &properties) {
  DeviceUse use;
  const Decisions &device = decisions(properties);
  const DeviceProperties deciding = everyListDeciding();
  std::vector<std::string> differing;
  for (const char *name : kDecidingProperties) {
    auto given = properties.find(name);
    // A property missing from the map counts as unset, the same as one present with nullopt.
    std::optional<std::string> value = given == properties.end() ? std::nullopt : given->second;
    if (value != deciding.at(name)) differing.push_back(name);
  }
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    ListUse &list = use.lists[id];
    list.decides = device.decides[id];
    list.effect = device.effects[id];
    if (list.decides) continue;
    // Tries the device's own properties with just the named ones changed; trials shared between
    // lists are answered from asked_.
    auto decidesWith = [&](const std::vector<std::string> &changed) {
      DeviceProperties trial = properties;
      for (const std::string &name : changed) trial[name] = deciding.at(name);
      return decisions(trial).decides[id];
    };
    for (const std::string &name : differing) {
      if (decidesWith({name})) list.causes.push_back(name);
    }
    // Causes found singly are alternatives, each enough by itself; those found below work only in
    // combination.
    if (!list.causes.empty()) continue;
    // Only together: the fewest of them, each needed.
    list.causes = differing;
    // Drops a property whenever the list still decides without it. If X and Z are needed out of X,
    // Y and Z, leaving out X fails, leaving out Y works and shrinks the causes to X and Z, and
    // leaving out Z then fails.
    for (const std::string &name : differing) {
      std::vector<std::string> fewer;
      for (const std::string &other : list.causes)
        if (other != name) fewer.push_back(other);
      if (decidesWith(fewer)) list.causes = fewer;
    }
  }
  return use;
}

}  // namespace zangt::tool
