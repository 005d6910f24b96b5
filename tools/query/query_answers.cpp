/*
 * Prints what the library answers for one string: its place in each list, its scales and its
 * network request value. The library says only whether a string is listed, so the reason for a
 * "not listed" is worked out here, by splitting the string, checking its field count against the
 * list's, and then comparing it with the entries held. Log lines and recorded calls are drained as
 * they are read, so each must be taken right after the question that caused it.
 */
#include "query/query_answers.h"

#include <stdio.h>

#include <optional>

#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "cli/output.h"
#include "cli/suggestions.h"
#include "cli/unicode.h"
#include "common/flattened.h"
#include "probe/scale_answers.h"

namespace zangt::tool {
namespace {

// Takes the lines even when it prints none, so the capture is emptied after every question and no
// line turns up under a later one.
void printLog(bool verbose, const char *indent) {
  std::vector<LogLine> lines = takeLog();
  if (!verbose) return;
  for (const LogLine &line : lines) {
    printf("%s%s\n", indent,
           paint(Colour::Dim,
                 std::string(priorityLetter(line.priority)) + " " + printable(logText(line)))
               .c_str());
  }
}

std::string formatScale(float value, bool fromCatalog) {
  // Tested first because the untouched pattern is a NaN, which is unequal to -1 and would
  // otherwise be formatted as a value the library wrote.
  if (isUntouched(value)) return "not written";
  if (value != schema::kScaleNotGiven) return formatFloat(value);
  return fromCatalog ? "-1 (the catalog gives -1, which the host cannot tell from no value)"
                     : "-1 (no value in the catalog)";
}

// Indexed by the number of fields less one, while kFieldCounts is indexed by the number itself.
constexpr const char *kShapes[] = {"package", "package/activity", "package/activity/version"};
constexpr const char *kFieldCounts[] = {"no field", "one field", "two fields", "three fields"};

// How many of `tokens` an entry's fields match, in order; a null field is a wildcard, and a
// field the string does not carry is not compared.
int matchingFields(const ListEntry &entry, const char *const (&tokens)[3]) {
  // The count starts at 1 because the caller has already matched the package. An entry with
  // activity ".A" and version "2" scores 2 against p/.A/3: the activity matches and the version
  // stops the loop.
  const Field *fields[] = {&entry.activity, &entry.version};
  int matching = 1;
  for (int k = 0; k < 2; ++k, ++matching) {
    if (!fieldMatches(*fields[k], tokens[k + 1])) break;
  }
  return matching;
}

// How many fields the whole string has, as a split of an uncut copy would find them (at most
// three: the rest are ignored).
int typedFieldCount(const std::string &flattened) {
  // Empty stretches between slashes are not counted: "a//b/" has two fields.
  int count = 0;
  for (size_t at = 0; at < flattened.size() && count < 3;) {
    size_t end = flattened.find('/', at);
    if (end == std::string::npos) end = flattened.size();
    count += end > at;
    at = end + 1;
  }
  return count;
}

// The system process's copy of the string is cut: what the library compares is its first bytes
// only.
constexpr size_t kCopyKeeps = kFlattenedCopySize - 1;

std::string cutText(const std::string &flattened) {
  return "the host's copy keeps only the string's first " + std::to_string(kCopyKeeps) +
         " bytes (of " + std::to_string(flattened.size()) + ")";
}

// "the string has two fields", or, where the cut copy has fewer than the string, both counts.
std::string fieldsText(const std::string &flattened, int copied) {
  // The cut is worth telling here only if it lost a field; a long string whose kept bytes hold the
  // same number of fields gets the short text.
  int typed = typedFieldCount(flattened);
  if (flattened.size() <= kCopyKeeps || typed == copied)
    return std::string("the string has ") + kFieldCounts[copied];
  return std::string("the string has ") + kFieldCounts[typed] + ", but " + cutText(flattened) +
         ", which hold " + kFieldCounts[copied];
}

std::string nearestEntryReason(const std::string &name, const std::vector<ListEntry> &entries,
                               const char *const (&tokens)[3]) {
  // Every entry of the same package scores at least 1, so `best` stays null only when no entry has
  // the package. On equal scores the first entry in the list wins.
  const ListEntry *best = nullptr;
  int bestScore = 0;
  std::vector<std::string> packages;
  for (const ListEntry &entry : entries) {
    packages.push_back(entry.package);
    if (entry.package != tokens[0]) continue;
    int score = matchingFields(entry, tokens);
    if (score > bestScore) best = &entry, bestScore = score;
  }
  if (!best) {
    // A blank or an invisible character makes a name look the same and differ by its bytes.
    std::string nearest;
    const std::string seen = visibleForm(tokens[0]);
    for (const std::string &package : packages) {
      if (visibleForm(package) == seen) {
        nearest = package;
        break;
      }
    }
    // Likeness of spelling is tried only after no package looks identical; an empty result drops
    // the hint from the message.
    if (nearest.empty()) nearest = closest(tokens[0], packages);
    return "no entry for " + quoted(tokens[0]) +
           (nearest.empty() ? "" : ", the nearest is " + quoted(nearest));
  }
  const char *labels[] = {schema::kActivityName, schema::kVersionCode};
  const Field *fields[] = {&best->activity, &best->version};
  // The score less one is the index of the first field that failed: score 1 gives 0, the activity,
  // held against tokens[1]; score 2 gives 1, the version, held against tokens[2].
  int k = bestScore - 1;
  // A full match gives k = 2, which must be caught before tokens[3] or fields[2] is read. A
  // missing token or a wildcard field leaves no pair of values to show.
  if (k >= 2 || !tokens[k + 1] || !*fields[k]) return "no entry of " + name + " matches";
  const std::string &value = **fields[k];
  if (value.empty()) {
    return quoted(best->package) + " is listed with an empty " + labels[k] +
           ", which matches no string";
  }
  return quoted(best->package) + " is listed with " + labels[k] + " " + quoted(value) +
         ", the string has " + quoted(tokens[k + 1]);
}

}  // namespace

std::string notListedReason(const LibraryCatalog &lists, WhiteListId id,
                            const std::string &flattened) {
  // The checks run from the general to the particular: too few fields, too many, an empty list,
  // and only then a comparison with single entries. For a list that needs two fields, "com.a"
  // stops at the first check.
  const schema::ListSpec &spec = schema::kLists[id];
  std::string name = spec.name;
  FlattenedCopy copy;
  FlattenedTokens split = splitFlattened(flattened.c_str(), copy);
  const char *tokens[3] = {split.package, split.activity, split.version};
  int count = tokenCount(split);
  int needed = static_cast<int>(spec.required);
  if (count < needed)
    return name + " needs " + kShapes[needed - 1] + ", " + fieldsText(flattened, count);
  int kept = schema::tokensKept(spec);
  if (count > kept) {
    return name + " matches " + kShapes[kept - 1] + " only, " + fieldsText(flattened, count);
  }
  if (lists.lists[id].empty()) return name + " holds no entry";
  std::string reason = nearestEntryReason(name, lists.lists[id], tokens);
  // The comparison used the cut copy, so the reason says so whenever the string was longer than
  // that.
  return flattened.size() > kCopyKeeps ? reason + "; " + cutText(flattened) : reason;
}

namespace {

// "decides nothing: ... (no flag set); it would with debug.enable.gamed unset".
std::string decidesNothing(const ListUse &use) {
  std::string would;
  // Several causes are joined with "and", since all of them would have to change.
  for (const std::string &name : use.causes)
    would += (would.empty() ? "" : " and ") + decidingValueText(name);
  return "decides nothing on this device: any string gets the same (" + use.effect +
         "); it would with " + would;
}

}  // namespace

// Asks and prints in step, so the order of calls here is the order of the output. A null `use`
// means nothing is known of what the lists decide on a device.
void printAnswers(DeviceSession &device, const LibraryCatalog &lists,
                  const CallerQuestion &question, bool verbose, const DeviceUse *use) {
  const std::string &flattened = question.flattened;
  printf("%s\n", paint(Colour::Bold, printable(quoted(flattened))).c_str());
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    bool listed = device.isListed(flattened.c_str(), id);
    printf("  %-24s %s\n", printable(device.listName(id)).c_str(),
           listed ? paint(Colour::Green, "listed").c_str()
                  : ("not listed: " + printable(notListedReason(lists, id, flattened))).c_str());
    // Must come before the scales are asked, or their log lines would mix with this lookup's.
    printLog(verbose, "      ");
    if (use && !use->lists[id].decides)
      printf("    %s\n", paint(Colour::Yellow, decidesNothing(use->lists[id])).c_str());
    if (!schema::readsScales(schema::kLists[id])) continue;
    // Asked whether listed or not, as the system process asks: what the library left in the float.
    float scales[schema::kScaleTypeCount];
    bool anyWritten = device.scales(flattened.c_str(), scales);
    if (listed) {
      printLog(verbose, "      ");
    } else {
      takeLog();  // the lookups' lines, said once above
    }
    // A listed string gets a line for each scale type even when nothing was written, and so does
    // an unlisted one if any float was.
    if (!listed && !anyWritten) {
      printf("    %-22s %s\n", "scales", "not written: the host keeps its own");
      continue;
    }
    for (int type = 0; type < static_cast<int>(schema::kScaleTypeCount); ++type) {
      printf("    %-22s %s\n", (std::string(schema::kScaleTypeNames[type]) + " scale").c_str(),
             formatScale(scales[type], catalogGivesScale(lists, flattened.c_str(), type)).c_str());
    }
  }
  // Asked once for the string, after the lists, and the calls it caused are collected just below.
  device.network(question.networkFirst, question.networkSecond, flattened.c_str());
  std::string answer = "no request: the performance-lock library is not bound";
  // Other recorded calls are passed over, and if several requests match, the last one's value is
  // shown; with none, the text above stands.
  for (const PerfCall &call : device.takePerfCalls()) {
    if (std::optional<int> value = networkRequestValue(call)) answer = std::to_string(*value);
  }
  if (question.networkFirst || question.networkSecond) {
    answer += " (integers " + std::to_string(question.networkFirst) + ", " +
              std::to_string(question.networkSecond) + ": not looked up)";
  }
  printf("  %-24s %s\n", "network request value", answer.c_str());
  printLog(verbose, "      ");
}

}  // namespace zangt::tool
