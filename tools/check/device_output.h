// check --device's own output: a line per report in the text, and in JSON a record per report
// whose "counts" add up, with the file's "deviceSummary" their sum, so that parts of a fleet
// checked apart merge by adding (docs/catalog.md).
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "check/device_lint.h"

namespace zangt::tool {

// "device a.txt: 212 apps installed (users 0, 10); debug.enable.gamed=1 (line 40), ...".
std::string deviceLine(const DeviceRecord &record);

Json::Value deviceJson(const DeviceRecord &record);
// The sum of the records' "counts".
Json::Value deviceSummary(const std::vector<DeviceRecord> &records);
// `into` plus `more`, number by number, key by key.
void addCounts(Json::Value &into, const Json::Value &more);

}  // namespace zangt::tool
