#include "check/library_answers.h"

#include <map>

#include "cli/output.h"
#include "probe/scale_answers.h"

namespace zangt::tool {
namespace {

// "the library gives 'l/h' window 2, transition -1, animator 0.25", through the host's entry
// point: a float it does not touch means the string is not listed.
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
  std::map<std::string, std::string> answers;
  for (const Finding &finding : report.items) {
    if (!finding.asks.empty()) answers[finding.asks];
  }
  for (auto &[flattened, answer] : answers) answer = answerFor(library, flattened);
  for (Finding &finding : report.items) {
    auto found = answers.find(finding.asks);
    if (found != answers.end() && !found->second.empty())
      finding.message += " (" + found->second + ")";
  }
}

}  // namespace zangt::tool
