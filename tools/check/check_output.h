// check's answers as text (one line per finding, FILE:LINE[:COLUMN]: error|warning|note:), as
// one JSON document, or as a SARIF 2.1.0 log for code-review systems.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "check/checked_file.h"

namespace zangt::tool {

// "1 error, 2 warnings, 0 notes".
std::string countLine(const CheckedFile &checked);

// Prints the text for one file, as soon as it is checked.
void printText(const CheckedFile &checked, bool dump);

// How many findings of one kind a JSON or SARIF document holds for a file; the counts hold
// them all, and the rest are counted by kind ("omitted" in JSON, one informational result in
// SARIF).
constexpr size_t kResultsPerKind = 1000;
static_assert(kResultsPerKind < kKeptPerKind, "a report keeps what a document holds, and one");

// One file's part of the JSON document.
Json::Value fileJson(const CheckedFile &checked);

// A JSON document or a SARIF log written as the files are checked: its head, then each file's
// part as soon as the file is checked, then its tail; no file waits in memory for the others.
class DocumentStream {
 public:
  explicit DocumentStream(bool sarif) : sarif_(sarif) {}
  void begin();
  void add(const CheckedFile &checked);
  void end();

 private:
  bool sarif_;
  bool first_ = true;
};

}  // namespace zangt::tool
