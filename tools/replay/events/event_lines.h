// One line of a device's events log in any of logcat's forms that name the tag (a long form's
// header, whose fields follow on the next line, among them): its known tag, the time at its
// head and the fields a call is made of. Pure: no state, nothing read or played.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "bugreport/line_text.h"
#include "replay/events/event_log.h"

namespace zangt::tool {

// A class or process name: one script word, so no blank, control byte or quote, and none of
// the characters that frame the log's fields.
bool plainName(std::string_view text);
// `positive`: above zero; otherwise a sign is allowed.
bool parseInt32(std::string_view text, bool positive, int32_t &value);
// A field as a reason shows it, in quotes and cut if long.
std::string quotedShort(std::string_view field);

// The line without -v color's escape sequences; `plain` holds the text when there were any.
std::string_view withoutColour(std::string_view raw, std::string &plain);

struct LogTime {
  std::string text;
  int64_t micros = -1;
  bool yearless = false;  // a date without its year (MM-DD), read in 1970
};

// The time at the head of a line in any of logcat's forms: a date (MM-DD, or YYYY-MM-DD with
// -v year), a time of day, seconds (-v epoch, -v monotonic), a zone (-v zone). The other
// columns (uid, pid, tid) are no time.
LogTime headTime(std::string_view header);

struct TaggedLine {
  const TagRule *rule = nullptr;
  std::string_view header;   // what comes before the priority letter
  std::string_view message;  // after the tag's colon
};

// The known tag of a line in threadtime's `P tag: ` or time's and brief's `P/tag(pid): `
// form, preceded by its priority letter so that a message quoting a tag is no match.
TaggedLine findTag(std::string_view line);
// The process form's `P( pid) MESSAGE  (tag)`: no time.
TaggedLine findProcessFormTag(std::string_view line);
// The long form's header, `[ TIME  PID: TID P/tag ]`, of a known tag; its fields are on the
// next line, so `message` is empty.
TaggedLine findLongHeader(std::string_view line);
// The form of a line that holds an event's fields without its tag: "raw" (`[...]` alone),
// "thread" (`P( pid: tid) [...]`), or "" for any other line.
std::string_view taglessForm(std::string_view line);

// `package/class` (or `package/.Class`, the class in full afterwards) split; false when it is
// not one.
bool splitComponent(std::string_view component, std::string &package, std::string &activity);
// The same into `call`'s package and activity.
bool readComponent(std::string_view component, LibraryCall &call);

}  // namespace zangt::tool
