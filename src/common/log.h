// The one logging gate: every message of the library goes through logAt or logAlways.
#pragma once

#include <stdint.h>

#include <android/log.h>
#include <libxml/xmlstring.h>

#include "common/log_tag.h"

namespace zangt {

enum LogPriority : int {
  kLogDebug = ANDROID_LOG_DEBUG,
  kLogInfo = ANDROID_LOG_INFO,
  kLogError = ANDROID_LOG_ERROR,
};

// The debug-log switch. Only activity_trigger_init writes it.
void setDebugLogEnabled(bool on);
bool debugLogEnabled();

// An absent text prints as kNullText; catalog strings are libxml2's unsigned chars.
inline const char *logArg(const char *text) { return text ? text : kNullText; }
inline const char *logArg(const xmlChar *text) {
  return text ? reinterpret_cast<const char *>(text) : kNullText;
}
inline const char *logArg(char *text) { return logArg(static_cast<const char *>(text)); }
inline const char *logArg(xmlChar *text) { return logArg(static_cast<const xmlChar *>(text)); }
inline int logArg(int value) { return value; }
inline unsigned logArg(unsigned value) { return value; }

inline void logWrite(int priority, const char *message) {
  // A message without arguments holds no conversion; "%s" keeps it from being read as one.
  __android_log_print(priority, kLogTag, "%s", message);
}
template <typename... Args>
inline void logWrite(int priority, const char *format, Args... args) {
  __android_log_print(priority, kLogTag, format, logArg(args)...);
}

// Writes only while the debug-log switch is on, tested when the message is due.
template <typename... Args>
inline void logAt(int priority, const char *format, Args... args) {
  if (debugLogEnabled()) logWrite(priority, format, args...);
}

// For the one message that is written whatever the switch holds.
template <typename... Args>
inline void logAlways(int priority, const char *format, Args... args) {
  logWrite(priority, format, args...);
}

}  // namespace zangt
