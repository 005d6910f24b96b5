/*
 * Asks the loaded library about one flattened string and prints what comes back: its membership of
 * each list, the animation scales for lists that carry them, then the network request value. The
 * library's log is taken after each answer, so the lines print beneath the answer they belong to.
 * The network value is read from the recorded calls to the performance-lock library.
 */
#include "query_answers.h"

#include <math.h>
#include <stdio.h>

#include <optional>

#include "catalog/catalog_schema.h"
#include "output.h"
#include "scale_types.h"

namespace zangt::tool {
namespace {

// Takes the pending lines before looking at `verbose`, so both modes consume them.
void printLog(bool verbose, const char *indent) {
  std::vector<LogLine> lines = takeLog();
  if (!verbose) return;
  for (const LogLine &line : lines) {
    printf("%s%s\n", indent,
           paint(Colour::Dim, std::string(priorityLetter(line.priority)) + " " + logText(line))
               .c_str());
  }
}

std::string formatScale(float value) {
  if (isnan(value)) return "not written";
  if (value == -1.0f) return "-1 (no value in the catalog)";
  return formatFloat(value);
}

}  // namespace

void printAnswers(Library &library, sim::PerfJournal &journal, const std::string &flattened,
                  bool verbose) {
  printf("%s\n", paint(Colour::Bold, flattened).c_str());
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    bool listed = library.isWhiteListed(flattened.c_str(), id);
    printf("  %-24s %s\n", library.getWhiteListName(id),
           listed ? paint(Colour::Green, "listed").c_str() : "not listed");
    printLog(verbose, "      ");
    if (!listed || !schema::readsScales(schema::kLists[id])) continue;
    for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type) {
      // NAN marks a scale the library left alone; formatScale turns it into "not written".
      float scale = NAN;
      library.animationScalesCheck(flattened.c_str(), type, &scale);
      printf("    %-22s %s\n", (std::string(kScaleTypeNames[type]) + " scale").c_str(),
             formatScale(scale).c_str());
      printLog(verbose, "      ");
    }
  }
  library.networkOptsCheck(0, 0, flattened.c_str());
  std::string answer = "no request: the performance-lock library is not bound";
  for (const sim::PerfCall &call : journal.take()) {
    // The last call that yields a value wins; with none, the text above stays.
    if (std::optional<int> value = networkRequestValue(call)) answer = std::to_string(*value);
  }
  printf("  %-24s %s\n", "network request value", answer.c_str());
  printLog(verbose, "      ");
}

}  // namespace zangt::tool
