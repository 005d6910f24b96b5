// The journal hands over the stub's lines as calls; a caller reads fields, not text.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/device_root.h"
#include "sim/perf_journal.h"

namespace {

using zangt::sim::DeviceRoot;
using zangt::sim::PerfCall;
using zangt::sim::PerfJournal;

struct Row {
  const char *line;
  std::string function;
  // Integers outside the brackets, in order; those inside go to list. The count after the brackets
  // lands here too: "(1001, 100, [1119961088, 0], 2)" gives {1001, 100, 2}.
  std::vector<int> arguments;
  std::vector<int> list;
  // Expected as 0 for lines without " = ", such as load.
  int result;
};

TEST(perf_journal, Calls_ParsedFromTheStubsLines) {
  const Row rows[] = {
      {"load", "load", {}, {}, 0},
      {"perf_lock_use_profile(0, 7) = 1001", "perf_lock_use_profile", {0, 7}, {}, 1001},
      {"perf_lock_use_profile(-98, -1) = -97", "perf_lock_use_profile", {-98, -1}, {}, -97},
      {"perf_lock_acq(1001, 100, [1119961088, 0], 2) = 1002",
       "perf_lock_acq",
       {1001, 100, 2},
       {1119961088, 0},
       1002},
      {"perf_lock_acq(0, 0, [], 0) = 1001", "perf_lock_acq", {0, 0, 0}, {}, 1001},
      {"unload", "unload", {}, {}, 0},
  };
  DeviceRoot root;
  PerfJournal journal(root.at("journal"));
  {
    // The inner block closes the stream, so the lines are flushed to the file before take() reads
    // it.
    std::ofstream out(root.at("journal"), std::ios::app);
    for (const Row &row : rows) out << row.line << "\n";
  }
  std::vector<PerfCall> calls = journal.take();
  // Has to hold before the loop, which uses one index for both sequences.
  ASSERT_EQ(calls.size(), std::size(rows));
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(rows[i].line);
    EXPECT_EQ(calls[i].function, rows[i].function);
    EXPECT_EQ(calls[i].arguments, rows[i].arguments);
    EXPECT_EQ(calls[i].list, rows[i].list);
    EXPECT_EQ(calls[i].result, rows[i].result);
    // The rebuilt text needs "[]" for perf_lock_acq but no brackets for perf_lock_use_profile,
    // although list is empty in both rows.
    EXPECT_EQ(calls[i].text(), rows[i].line);
  }
  EXPECT_TRUE(journal.take().empty()) << "take() hands each call over once";
  EXPECT_EQ(journal.calls().size(), std::size(rows));
}

}  // namespace
