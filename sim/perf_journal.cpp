/*
 * Names a journal file in the environment, where the stub appends its lines, and parses them back
 * into calls. The object must exist before the stub loads, or the "load" line is not recorded.
 * calls() rereads the whole file, while take() moves on from the byte offset taken_, which clear()
 * resets along with the file.
 */
#include "sim/perf_journal.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zangt::sim {
namespace {

std::string joined(const std::vector<int> &values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + std::to_string(values[i]);
  return text;
}

// "name(1, 2, [3, 4], 5) = 6" or a bare "load"; the stub writes no other shape.
PerfCall parse(const std::string &line) {
  PerfCall call;
  size_t open = line.find('(');
  // With no parenthesis `open` is npos, so substr takes the whole line, as for "load".
  call.function = line.substr(0, open);
  if (open == std::string::npos) return call;
  size_t close = line.rfind(')');
  std::string inside = line.substr(open + 1, close - open - 1);
  size_t bracket = inside.find('[');
  if (bracket != std::string::npos) {
    size_t end = inside.find(']', bracket);
    std::istringstream values(inside.substr(bracket + 1, end - bracket - 1));
    for (std::string value; std::getline(values, value, ',');)
      call.list.push_back(atoi(value.c_str()));
    // Cutting the list out of "1, 2, [3, 4], 5" leaves "1, 2, , 5"; the blank piece is skipped
    // below, giving arguments 1, 2, 5.
    inside.erase(bracket, end - bracket + 1);
  }
  std::istringstream scalars(inside);
  for (std::string value; std::getline(scalars, value, ',');) {
    if (value.find_first_not_of(' ') != std::string::npos)
      call.arguments.push_back(atoi(value.c_str()));
  }
  size_t equals = line.find("= ", close);
  if (equals != std::string::npos) call.result = atoi(line.c_str() + equals + 2);
  return call;
}

}  // namespace

std::string PerfCall::text() const {
  if (function == "load" || function == "unload") return function;
  std::string inside;
  // The list stands between the second and third scalars, so this form needs exactly three.
  if (function == "perf_lock_acq" && arguments.size() == 3) {
    inside = std::to_string(arguments[0]) + ", " + std::to_string(arguments[1]) + ", [" +
             joined(list) + "], " + std::to_string(arguments[2]);
  } else {
    inside = joined(arguments);
  }
  return function + "(" + inside + ") = " + std::to_string(result);
}

std::vector<std::string> texts(const std::vector<PerfCall> &calls) {
  std::vector<std::string> lines;
  for (const PerfCall &call : calls) lines.push_back(call.text());
  return lines;
}

PerfJournal::PerfJournal(std::string path) : path_(std::move(path)) {
  clear();
  setenv("ZAN_PERF_STUB_JOURNAL", path_.c_str(), 1);
}

PerfJournal::~PerfJournal() {
  // Unset before the file goes: the stub creates a missing journal, so a later call would bring it
  // back.
  unsetenv("ZAN_PERF_STUB_JOURNAL");
  remove(path_.c_str());
}

std::vector<PerfCall> PerfJournal::calls() const {
  std::vector<PerfCall> calls;
  std::ifstream in(path_);
  for (std::string line; std::getline(in, line);) calls.push_back(parse(line));
  return calls;
}

// From where the last take stopped: a session of any length reads each line once.
std::vector<PerfCall> PerfJournal::take() {
  std::vector<PerfCall> fresh;
  // Binary, so that taken_ counts the file's real bytes.
  std::ifstream in(path_, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(taken_));
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // not ended yet: taken whole next time
    // The newline that getline dropped counts too: "load" advances by 5.
    taken_ += line.size() + 1;
    fresh.push_back(parse(line));
  }
  return fresh;
}

void PerfJournal::clear() {
  // The stub opens the file anew in append mode for each line, so writing restarts at byte 0 and
  // taken_ must follow.
  std::ofstream(path_, std::ios::trunc);
  taken_ = 0;
}

}  // namespace zangt::sim
