// The tag of every log line the library writes, apart from the log gate so that zan-gt can tell
// the library's lines from others without compiling that gate.
#pragma once

namespace zangt {

constexpr const char kLogTag[] = "ANDR-PERF-LOGS";

}  // namespace zangt
