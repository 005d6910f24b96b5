#include "check/library_answers.h"

#include <map>

#include "cli/output.h"
#include "probe/scale_answers.h"

namespace zangt::tool {
namespace {

// "the library gives 'l/h' window 2, transition -1, animator 0.25", through the system process's
// entry point: a float it does not touch means the string is not listed.
std::string answerFor(Library &library, const std::string &flattened) {
  float scales[schema::kScaleTypeCount];
  askScales(library, flattened.c_str(), scales);
  std::string values;
  for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type) {
    if (isUntouched(scales[type]))
      return "the library does not list " + quotedHead(flattened) +
             ": the host keeps its own scales";
    values += std::string(type ? ", " : " ") + schema::kScaleTypeNames[type] + " " +
              formatFloat(scales[type]);
  }
  return "the library gives " + quotedHead(flattened) + values;
}

}  // namespace

void addLibraryAnswers(Library &library, Report &report) {
  // Only for what an output can show, the first kKeptPerKind of each kind in line order: each
  // answer walks every record the library holds.
  std::map<std::string, std::string> answers;
  size_t asked[kFindingKindCount] = {};
  for (const Finding &finding : report.items) {
    if (!finding.asks.empty() && asked[static_cast<size_t>(finding.kind)]++ < kKeptPerKind)
      answers[finding.asks];
  }
  for (auto &[flattened, answer] : answers) answer = answerFor(library, flattened);
  for (Finding &finding : report.items) {
    auto found = answers.find(finding.asks);
    if (found != answers.end() && !found->second.empty())
      finding.message += " (" + found->second + ")";
  }
}

}  // namespace zangt::tool
