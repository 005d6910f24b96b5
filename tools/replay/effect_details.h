// What each thing the library did reads as on replay's timeline: the text and the JSON fields
// of a line, made from what the device session saw. Pure: nothing here calls the library.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "cli/output.h"
#include "probe/device_session.h"
#include "probe/library_lists.h"
#include "replay/replay_timeline.h"

namespace zangt::tool {

struct TimelineDetail {
  TimelineKind kind;
  Colour colour;
  std::string text;
  Json::Value fields = Json::Value(Json::objectValue);
};

TimelineDetail logDetail(const LogLine &line);
// `profileInUse`: whether a profile was applied and not removed before the call.
TimelineDetail perfDetail(const PerfCall &call, bool profileInUse);
TimelineDetail daemonDetail(const GamedMessage &message);
// start's flags word, as the system process passed it and as the library left it.
TimelineDetail flagsDetail(int64_t before, int after);
// What the library left in the system process's float for scale `type`; `fromCatalog`: some record
// gives the value, for a -1.
TimelineDetail scaleDetail(int64_t type, float scale, bool fromCatalog);
// `requested`: the library made a request of the performance-lock library.
TimelineDetail networkDetail(int64_t first, int64_t second, int handle, bool requested);
// Why a foreground change in gamed mode sent the daemon nothing: "refused", "lost" or
// "not reported", and the cause.
TimelineDetail noticeDetail(const char *outcome, const std::string &cause);
// The tool's line on a daemon going up (with the reason it could not, if so) or down.
TimelineDetail daemonUpDetail(bool listening, const std::string &error);
TimelineDetail daemonDownDetail();
TimelineDetail spawnDetail(const SpawnedChild &child, int64_t threadCount);
// A process start's folders laid out under the root, no process spawned.
TimelineDetail laidOutDetail(int pid);
std::vector<TimelineDetail> processStartDetails(const ProcessStartSeen &seen);
// A start or resume made with a version code assumed (a device's log gave none): the lists of
// `held` whose answer for the string's package and activity rests on the version alone, each
// holding them only for some version codes. None when every list answers alike for any version.
std::optional<TimelineDetail> assumedVersionDetail(const LibraryCatalog &held,
                                                   const char *flattened);

}  // namespace zangt::tool
