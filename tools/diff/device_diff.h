// diff --device: a catalog change as the devices of bug reports see it. Only the apps they have
// installed stay, each with the devices where the library's answer, under that device's
// properties and for its installed version, changes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bugreport/device_report.h"
#include "diff/catalog_diff.h"
#include "probe/library_lists.h"
#include "probe/loaded_library.h"

namespace zangt::tool {

struct DeviceDiff {
  CatalogDiff diff;  // the app changes kept; the rest as given
  // By kept app change: "a.txt (user 0)", for each device whose answer changes.
  std::vector<std::vector<std::string>> devices;
  std::vector<std::string> notes;  // one per report that cannot tell, why
};

DeviceDiff diffOnDevices(Library &library, const std::string (&content)[2],
                         const LibraryCatalog (&catalogs)[2], const CatalogDiff &diff,
                         const std::vector<DeviceReport> &reports,
                         const std::map<std::string, std::string> &set);

}  // namespace zangt::tool
