// check --device: a catalog judged against the devices it ships to, from their bug reports: an
// entry for an app none of them has installed, a VersionCode no installed version has, a list
// a device's properties leave deciding nothing. Each report also gives a record of its own
// (DeviceRecord), so that a fleet's run splits over machines and merges by adding.
#pragma once

#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "bugreport/device_report.h"
#include "check/findings.h"
#include "probe/device_properties.h"
#include "probe/library_lists.h"
#include "probe/loaded_library.h"

namespace zangt::tool {

// The reports a check judges against, read before any catalog, and the properties given with
// --set over theirs.
struct DeviceLint {
  std::vector<DeviceReport> reports;
  std::map<std::string, std::string> set;
};

// An entry of the catalog whose package one device has installed.
struct InstalledEntry {
  long line = 0;
  WhiteListId list = 0;
  std::string package;
  std::string versionCode;      // installed
  std::vector<int32_t> users;   // installed for
  std::optional<bool> matches;  // the entry's VersionCode against it; nullopt: none compared
};

// A list that decides nothing on one device.
struct UnusedList {
  WhiteListId list = 0;
  long line = 0;  // of the list's element
  size_t entries = 0;
  std::vector<std::string> causes;
  std::string effect;  // what the system process gets for any string
};

// One report's view of one catalog, self-contained: a fleet's summary is the sum of them.
struct DeviceRecord {
  std::string report;  // as named: the path, and the zip entry read
  bool packagesKnown = false;
  ReportSettings settings;  // the properties judged with, the known ones
  size_t installedPackages = 0;
  std::vector<InstalledEntry> entries;
  std::vector<UnusedList> unused;
};

// The report's record before any finding: its properties as reportSettings() takes them.
DeviceRecord deviceRecord(const DeviceReport &report,
                          const std::map<std::string, std::string> &set);

// The findings against the devices for the catalog `content`, accepted by the library, which
// holds `held`; `doc` is the tool's own reading (for the lists' lines). One record per report.
void lintDevices(Library &library, const DeviceLint &devices, const std::string &content,
                 const LibraryCatalog &held, xmlDoc *doc, Report &report,
                 std::vector<DeviceRecord> &records);

}  // namespace zangt::tool
