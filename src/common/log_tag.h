// The tag of every log line the library writes, and how a null argument prints, apart from the
// log gate so that zan-gt can read the library's lines without compiling that gate.
#pragma once

namespace zangt {

constexpr const char kLogTag[] = "ANDR-PERF-LOGS";

// How a message prints a null string argument (a record's absent field, for one).
constexpr const char kNullText[] = "NULL";

}  // namespace zangt
