// The one logging gate: every message of the library goes through logAt, logMessage or
// logAlways.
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

namespace log_detail {

// Never defined: the log macros name it where nothing is evaluated, so that the compiler checks
// each call's format, written at the call, against its arguments. A template cannot carry the
// format attribute, and a format passed on to one is no longer a literal.
void checkFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

inline void write(int priority, const char *message) {
  // A message without arguments holds no conversion; "%s" keeps it from being read as one.
  __android_log_print(priority, kLogTag, "%s", message);
}
// Every caller's format was checked where it is written (checkFormat).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
inline void write(int priority, const char *format, Args... args) {
  __android_log_print(priority, kLogTag, format, logArg(args)...);
}
#pragma GCC diagnostic pop

template <typename... Args>
inline void writeIfOn(int priority, const char *format, Args... args) {
  if (debugLogEnabled()) write(priority, format, args...);
}

}  // namespace log_detail

// A message taken from a table, without arguments, printed as it is: only while the debug-log
// switch is on.
inline void logMessage(int priority, const char *message) {
  if (debugLogEnabled()) log_detail::write(priority, message);
}

}  // namespace zangt

// logAt(priority, format, args...): written only while the debug-log switch is on, tested when
// the message is due. The format must be a literal (or a constexpr array of one).
#define logAt(priority, ...)                                                    \
  (static_cast<void>(sizeof(::zangt::log_detail::checkFormat(__VA_ARGS__), 0)), \
   ::zangt::log_detail::writeIfOn(priority, __VA_ARGS__))

// logAlways: the same, for the one message that is written whatever the switch holds.
#define logAlways(priority, ...)                                                \
  (static_cast<void>(sizeof(::zangt::log_detail::checkFormat(__VA_ARGS__), 0)), \
   ::zangt::log_detail::write(priority, __VA_ARGS__))
