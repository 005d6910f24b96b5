// What a device's properties make of a catalog's lists, as the library shows it: loaded under
// them, it is asked, through the system process's call that consults each list, about a string the
// list holds and about one no list holds; a list whose two answers reach the system process alike
// decides nothing on that device.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "probe/device_properties.h"
#include "probe/device_session.h"
#include "probe/library_lists.h"
#include "probe/loaded_library.h"
#include "zan_gt.h"

namespace zangt::tool {

// What the system process sees from the one call that consults list `id` about `flattened`, in
// words ("flag bit 0 set", "profile 7 applied", "no request"): equal words for equal effects. The
// profile is first removed with `unlisted` (a string no list holds), so that an apply can show.
std::string callerEffect(DeviceSession &device, WhiteListId id, const std::string &flattened,
                         const std::string &unlisted);

// A string list `id` holds, from its entries as the library holds them (checked by asking the
// library), "" when none of the first few gives one.
std::string listedString(DeviceSession &device, const LibraryCatalog &lists, WhiteListId id);
// A string of list `id`'s shape whose package no list of `lists` (nor of `also`) holds.
std::string unlistedString(const LibraryCatalog &lists, WhiteListId id,
                           const LibraryCatalog *also = nullptr);
// The string the system process sends when it asks list `id` about an app: its package, and
// for the lists that compare them the activity (`activity`, or any text for a null one) and
// the version code.
std::string callerString(WhiteListId id, const std::string &package, const Field &activity,
                         const std::string &version);

struct ListUse {
  bool decides = true;
  // When it does not: the device's properties that, each given the value of a device where the
  // list decides, would make it decide; when only together, the fewest that do.
  std::vector<std::string> causes;
  std::string effect;  // what the system process gets either way, in callerEffect's words
};

struct DeviceUse {
  ListUse lists[kWhiteListCount];
};

// The values of a device on which every list decides: no gamed mode, a performance-lock library
// (the recording stub), a profile number, colocation on.
DeviceProperties everyListDeciding();
// The value everyListDeciding() gives `property`, in words: "debug.enable.gamed unset",
// "sys.games.gt.prof set".
std::string decidingValueText(const std::string &property);

// Asks the library about one catalog under many devices' properties; a set of properties seen
// before is not asked again (a fleet shares a few).
class DeviceUseAsker {
 public:
  DeviceUseAsker(Library &library, const std::string &content, const LibraryCatalog &lists);
  DeviceUse use(const DeviceProperties &properties);

 private:
  struct Decisions {
    bool decides[kWhiteListCount] = {};
    std::string effects[kWhiteListCount];
  };
  const Decisions &decisions(const DeviceProperties &properties);

  Library &library_;
  const std::string &content_;
  const LibraryCatalog &lists_;
  std::string unlisted_[kWhiteListCount];  // by list, a string of its shape no list holds
  std::map<DeviceProperties, Decisions> asked_;
};

}  // namespace zangt::tool
