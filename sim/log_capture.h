// Records every line the library logs, when the program links log_capture.cpp: that file
// defines __android_log_print, which the library's calls then reach instead of liblog.
#pragma once

#include <string>
#include <vector>

namespace zangt::sim {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
  bool operator==(const LogLine &other) const {
    return priority == other.priority && tag == other.tag && text == other.text;
  }
};

std::vector<LogLine> &capturedLog();
void clearLog();
// Every line captured since the last call, leaving none.
std::vector<LogLine> takeLog();
// When set, each line goes here as the library writes it, instead of into capturedLog().
extern void (*gLogSink)(const LogLine &);
// Only the texts, in order.
std::vector<std::string> loggedTexts();
// With ZAN_TEST_LOG_STDERR set, lines also go to stderr as they are captured.

}  // namespace zangt::sim
