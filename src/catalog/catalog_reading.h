// How the catalog's bytes become a document, and which field matches which token: the facts
// the loader and lookups use and that zan-gt compiles too, so its own reading cannot drift.
#pragma once

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <libxml/parser.h>

namespace zangt::schema {

// The catalog is read as UTF-8 whatever its declaration says.
constexpr const char kCatalogEncoding[] = "UTF-8";
// What shapes the document: libxml2 recovers from malformed markup, as the loader asks, and
// reads every byte as UTF-8: without XML_PARSE_IGNORE_ENC it would switch to a declared
// encoding after its first few KB, read the rest as something the loader's scan never judged.
constexpr int kCatalogParseOptions = XML_PARSE_RECOVER | XML_PARSE_IGNORE_ENC;
// The loader's parse is also silent: no error or warning reaches the system process's stderr.
constexpr int kQuietParseOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// With the encoding forced to UTF-8, libxml2 takes a leading mark for content and finds no
// root, so one leading mark is skipped.
constexpr const char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkSize = sizeof kByteOrderMark - 1;

// How many leading bytes of `head` are the mark: kByteOrderMarkSize or 0.
inline size_t byteOrderMarkLength(const void *head, size_t size) {
  return size >= kByteOrderMarkSize && memcmp(head, kByteOrderMark, kByteOrderMarkSize) == 0
             ? kByteOrderMarkSize
             : 0;
}

// A record's ActivityName or VersionCode against the system process's token: a null field (absent
// from the entry) matches anything, as does a token the system process did not send.
inline bool fieldMatches(const char *field, const char *token) {
  return !field || !token || strcmp(field, token) == 0;
}

// What the system process gets for a scale: the value's text read by strtof (a text that is not a
// number reads as 0, "nan" as NaN), or -1 when no record gives the scale. `end` is strtof's.
constexpr float kScaleNotGiven = -1.0f;
inline float scaleFromText(const char *text, char **end = nullptr) { return strtof(text, end); }

}  // namespace zangt::schema
