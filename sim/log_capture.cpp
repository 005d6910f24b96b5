/*
 * Formats each logged line in full and sends it to one place: gLogSink when set, else a list
 * shared by the whole process. The other functions read, empty or hand over that list. Lines given
 * to a sink therefore never show up in takeLog() or loggedTexts().
 */
#include "sim/log_capture.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <android/log.h>

namespace zangt::sim {

std::vector<LogLine> &capturedLog() {
  // Built on first use, so a line logged during static initialisation finds a ready list.
  static std::vector<LogLine> lines;
  return lines;
}

void clearLog() { capturedLog().clear(); }

std::vector<LogLine> takeLog() {
  std::vector<LogLine> lines;
  lines.swap(capturedLog());
  return lines;
}

void (*gLogSink)(const LogLine &) = nullptr;

std::vector<std::string> loggedTexts() {
  std::vector<std::string> texts;
  for (const LogLine &line : capturedLog()) texts.push_back(line.text);
  return texts;
}

}  // namespace zangt::sim

extern "C" __attribute__((visibility("default"))) int __android_log_print(int priority,
                                                                          const char *tag,
                                                                          const char *format, ...) {
  // The whole line, however long: the tool reads the library's lists back from these lines.
  std::string text;
  if (format) {
    va_list args, again;
    va_start(args, format);
    // The measuring pass uses up `args`; the writing pass needs its own copy.
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    if (length > 0) {
      // One more for the NUL that vsnprintf writes, cut off afterwards: "abc" goes to 4, then back
      // to 3.
      text.resize(static_cast<size_t>(length) + 1);
      vsnprintf(&text[0], text.size(), format, again);
      text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    va_end(args);
  }
  zangt::sim::LogLine line{priority, tag ? tag : "", text};
  if (getenv("ZAN_TEST_LOG_STDERR")) {
    fprintf(stderr, "log %d %s: %s\n", priority, line.tag.c_str(), text.c_str());
  }
  if (zangt::sim::gLogSink) {
    zangt::sim::gLogSink(line);
  } else {
    zangt::sim::capturedLog().push_back(line);
  }
  return 1;
}
