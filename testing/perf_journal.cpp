/*
 * Reads back a text file that others append to, found through an environment variable set while
 * the object lives; taken_ counts the lines take() has already handed out.
 */
#include "testing/perf_journal.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

namespace zangt::testing {

PerfJournal::PerfJournal(std::string path) : path_(std::move(path)) {
  clear();
  setenv("ZAN_PERF_STUB_JOURNAL", path_.c_str(), 1);
}

PerfJournal::~PerfJournal() {
  unsetenv("ZAN_PERF_STUB_JOURNAL");
  remove(path_.c_str());
}

std::vector<std::string> PerfJournal::lines() const {
  std::vector<std::string> lines;
  std::ifstream in(path_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> PerfJournal::take() {
  std::vector<std::string> all = lines();
  // With 3 lines taken and 5 in the file, the last 2 are returned; the min keeps the start inside
  // a shorter list.
  std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(taken_, all.size())),
                                 all.end());
  taken_ = all.size();
  return fresh;
}

void PerfJournal::clear() {
  std::ofstream(path_, std::ios::trunc);
  taken_ = 0;
}

}  // namespace zangt::testing
