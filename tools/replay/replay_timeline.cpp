/*
 * Stamps each reported line with a time and carries it to the trace, the kept list or standard
 * output. beginEvent sets the line number and origin that add gives to the lines after it. add
 * emits a line at once or parks a loader line in fold_, and the next line of another sort, event,
 * comment or gap flushes that run first, which keeps the output in call order. emit is the one way
 * out for lines. The destructor emits nothing, so endEvent or flush must follow the last add.
 */
#include "replay/replay_timeline.h"

#include <stdio.h>

#include <algorithm>
#include <iterator>

#include "catalog/catalog_schema.h"
#include "cli/json.h"
#include "probe/session_records.h"
#include "replay/replay_trace.h"

namespace zangt::tool {
namespace {

struct KindName {
  TimelineKind kind;
  const char *name;
  bool detail;  // one of the kinds --only names
};

// By TimelineKind.
constexpr KindName kKindNames[] = {
    {TimelineKind::Event, "event", false},     {TimelineKind::Comment, "comment", false},
    {TimelineKind::Nothing, "nothing", false}, {TimelineKind::Perf, "perf", true},
    {TimelineKind::Gamed, "gamed", true},      {TimelineKind::Proc, "proc", true},
    {TimelineKind::Flags, "flags", true},      {TimelineKind::Scale, "scale", true},
    {TimelineKind::Net, "net", true},          {TimelineKind::Log, "log", true},
    {TimelineKind::Tool, "tool", true},
};

// timelineKindName indexes the table by kind, so a row out of place would label lines with another
// kind's name.
constexpr bool kindNamesInOrder() {
  for (size_t i = 0; i < std::size(kKindNames); ++i) {
    if (static_cast<size_t>(kKindNames[i].kind) != i) return false;
  }
  return true;
}
static_assert(std::size(kKindNames) == static_cast<size_t>(TimelineKind::Count),
              "a name for every TimelineKind");
static_assert(kindNamesInOrder(), "one row per TimelineKind, in its order");

// The loader logs one line per entry it reads (and, for scale entries, one of its scales); a
// run of at least kFoldFrom of them reads as one line.
constexpr size_t kFoldFrom = 10;

std::string grouped(size_t count) {
  std::string digits = std::to_string(count), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of 3: in
    // 12345 that is at i = 2, giving 12,345. Testing i keeps 123 from starting with one.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// `line` is const, so a missing message reads as a null value and then as "", without adding the
// key.
bool isLoaderEntry(const TimelineLine &line) {
  if (line.kind != TimelineKind::Log) return false;
  const std::string message = line.fields["message"].asString();
  return loggedWith(message, schema::kEntryLog) || loggedWith(message, schema::kScalesLog);
}

}  // namespace

void addOrigin(Json::Value &object, const TimelineLine &line) {
  if (!line.origin) return;
  object["logLine"] = static_cast<Json::UInt64>(line.origin->line);
  if (!line.origin->time.empty()) object["logTime"] = line.origin->time;
  if (line.origin->versionAssumed) object["versionAssumed"] = true;
  if (!line.origin->clockBackFrom.empty()) object["clockBackFrom"] = line.origin->clockBackFrom;
}

const char *timelineKindName(TimelineKind kind) {
  return kKindNames[static_cast<size_t>(kind)].name;
}

std::string detailKindNames() {
  std::string names;
  for (const KindName &entry : kKindNames) {
    if (entry.detail) names += std::string(names.empty() ? "" : ", ") + entry.name;
  }
  return names;
}

std::optional<std::set<TimelineKind>> parseKinds(const std::string &list, std::string &error) {
  std::set<TimelineKind> kinds;
  // start may equal the size, so the empty word after a last comma is still checked: "perf," and
  // "" are both errors. A success therefore names at least one kind, which matters because an
  // empty set means no filter.
  for (size_t start = 0; start <= list.size();) {
    size_t end = std::min(list.find(',', start), list.size());
    std::string word = list.substr(start, end - start);
    const KindName *found =
        std::find_if(std::begin(kKindNames), std::end(kKindNames),
                     [&](const KindName &k) { return k.detail && word == k.name; });
    if (found == std::end(kKindNames)) {
      error = "unknown kind '" + printable(word) + "' (" + detailKindNames() + ")";
      return std::nullopt;
    }
    kinds.insert(found->kind);
    start = end + 1;
  }
  return kinds;
}

// A run of the loader's per-entry lines: the first kFoldFrom kept whole, then only the count,
// the first and last, and the text they all begin with.
struct Timeline::Fold {
  std::vector<TimelineLine> held;
  size_t count = 0;
  TimelineLine last;
  std::string prefix;

  // `count` is tested first because held[0] exists only once a run has begun. A change of priority
  // or tag ends the run, as one line could not show both.
  bool takes(const TimelineLine &line) const {
    return count && line.fields["priority"] == held[0].fields["priority"] &&
           line.fields["tag"] == held[0].fields["tag"];
  }
  void take(const TimelineLine &line) {
    const std::string message = line.fields["message"].asString();
    if (count == 0) prefix = message;
    size_t same = 0;
    while (same < prefix.size() && same < message.size() && prefix[same] == message[same]) ++same;
    // The prefix only shrinks: "Read a.b" then "Read a.c" leaves "Read a.", which later lines can
    // only shorten.
    prefix.resize(same);
    // Below kFoldFrom the lines are needed whole; past it only held[0] and `last` are used, so a
    // long run does not grow the list.
    if (held.size() < kFoldFrom) held.push_back(line);
    last = line;
    ++count;
  }
  // The lines to emit: as they were, or one line for them all.
  std::vector<TimelineLine> lines() {
    // Nine lines come out unchanged and ten become one. When the common text has no blank, rfind
    // gives npos, npos + 1 wraps to 0, and the message is just "...". Either way the fold is left
    // empty for the next run.
    std::vector<TimelineLine> out;
    if (count < kFoldFrom) {
      out.swap(held);
    } else {
      // Cut at a word: "Identified pname ..." rather than half a package name.
      std::string common = prefix.substr(0, prefix.rfind(' ') + 1) + "...";
      // The line's text must end with its message, since the lead is what remains after cutting
      // the message's length: "I Read x" with the message "Read x" leaves "I ".
      TimelineLine fold = held[0];
      std::string first = fold.fields["message"].asString();
      std::string final = last.fields["message"].asString();
      fold.fields["count"] = static_cast<Json::UInt64>(count);
      fold.fields["message"] = common;
      fold.fields["first"] = first;
      fold.fields["last"] = final;
      // The lines' own lead ("I ", or a foreign tag's "[tag] I "), then the count.
      std::string lead = fold.text.substr(0, fold.text.size() - first.size());
      fold.text = lead + grouped(count) + " \xC3\x97 \"" + common + "\" (first \"" + first +
                  "\", last \"" + final + "\")";
      // `us` stays the first line's time, so the two span the run.
      fold.endUs = last.us;
      out.push_back(fold);
      held.clear();
    }
    count = 0;
    return out;
  }
};

Timeline::Timeline(const TimelineOptions &options)
    : options_(options), start_(std::chrono::steady_clock::now()), fold_(std::make_unique<Fold>()) {
  // What comes before the log's first timed line starts at that time.
  if (options_.logClock && options_.logStart >= 0) anchor_ = last_ = options_.logStart;
}

// Defined here because Fold is incomplete in the header, and unique_ptr needs the whole type to
// delete it.
Timeline::~Timeline() = default;

int64_t Timeline::monotonic() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

int64_t Timeline::elapsed() {
  if (!options_.logClock) return monotonic();
  // Log time is the anchor plus the real time since it was set: an anchor of 5,000,000 taken at
  // 200 reads 5,000,750 at 950. Storing the result lets anchorAt see how far the timeline has got.
  last_ = std::max(last_, anchor_ + monotonic() - anchorMonotonic_);
  return last_;
}

bool Timeline::anchorAt(const LogOrigin *origin) {
  if (!options_.logClock) return false;
  bool timed = origin && origin->micros >= 0;
  // The first event, timed or not, starts the log's clock.
  if (!timed && started_) return false;
  if (timed) {
    // Called to bring last_ up to now. If the call before began at 5,000,000 and ran 3,000, one
    // logged at 5,002,000 starts at 5,003,000 rather than inside it; a log time that went back is
    // held the same way.
    elapsed();
    anchor_ = std::max(origin->micros, last_);
  }
  // A first event without a time keeps the initial anchor, and counting restarts here, so the time
  // spent before it is left out.
  anchorMonotonic_ = monotonic();
  last_ = anchor_;
  started_ = true;
  return true;
}

// Points into the timeline, so it holds only until the next beginEvent replaces the origin.
const LogOrigin *Timeline::origin() const { return origin_ ? &*origin_ : nullptr; }

bool Timeline::shown(TimelineKind kind) const {
  if (options_.only.empty()) return true;
  if (kind == TimelineKind::Event) return true;  // each detail line stays under its event
  // parseKinds takes no comment or nothing kind, so a filter from --only hides both.
  return options_.only.count(kind) != 0;
}

void Timeline::beginEvent(int line, const std::string &text, const char *word,
                          const LogOrigin *origin) {
  // Before line_ and the clock change, so the last event's folded lines come out ahead of this
  // heading.
  flush();
  line_ = line;
  origin_ = origin ? std::optional<LogOrigin>(*origin) : std::nullopt;
  added_ = 0;
  Json::Value fields(Json::objectValue);
  fields["event"] = word;
  if (origin && !origin->process.isNull()) fields["process"] = origin->process;
  int64_t at = anchorAt(origin) ? anchor_ : elapsed();
  emit({TimelineKind::Event, line, text, fields, Colour::Bold, at, at, origin_});
  if (options_.trace) options_.trace->beginSlice(line, text, at);
}

void Timeline::endEvent() {
  // The run must reach the trace while its event's slice is still open.
  flush();
  if (options_.trace) options_.trace->endSlice(elapsed());
}

void Timeline::comment(int line, const std::string &text) {
  flush();
  // Carries its own line number and no origin, and does not count in added().
  emit({TimelineKind::Comment, line, text, Json::Value(Json::objectValue), Colour::Dim, elapsed(),
        0, std::nullopt});
}

void Timeline::gap() {
  flush();
  if (options_.format == TimelineFormat::Text && !options_.kept && !options_.quiet) printf("\n");
}

void Timeline::add(TimelineKind kind, Colour colour, const std::string &text, Json::Value fields) {
  // Counted before folding and filtering, so ten lines folded into one still add ten.
  ++added_;
  int64_t at = elapsed();
  TimelineLine line{kind, line_, text, std::move(fields), colour, at, at, origin_};
  if (!options_.verbose && isLoaderEntry(line)) {
    // For an empty fold this flush does nothing; otherwise it closes a run of another tag or
    // priority before this line opens a new one.
    if (!fold_->takes(line)) flush();
    fold_->take(line);
    return;
  }
  flush();
  emit(std::move(line));
}

void Timeline::flush() {
  if (fold_->count == 0) return;
  for (TimelineLine &line : fold_->lines()) emit(std::move(line));
}

void Timeline::emit(TimelineLine line) {
  if (!shown(line.kind)) return;
  // After the filter, so the trace holds what the output would show. Event lines are skipped
  // because beginSlice already draws them. It must precede the move into the kept list below.
  if (options_.trace && line.kind != TimelineKind::Event) options_.trace->record(line);
  if (options_.kept) return options_.kept->push_back(std::move(line));
  if (options_.quiet) return;
  if (options_.format == TimelineFormat::Json) {
    Json::Value object(Json::objectValue);
    object["kind"] = timelineKindName(line.kind);
    object["line"] = line.line;
    object["fields"] = line.fields;
    object["text"] = line.text;
    addOrigin(object, line);
    printf("%s\n", jsonLine(object).c_str());
    return;
  }
  std::string text = printable(line.text);
  switch (line.kind) {
    case TimelineKind::Event: {
      // An int takes at most 11 characters; two blanks and the terminator make 14, which fits.
      char number[16];
      snprintf(number, sizeof number, "%4d  ", line.line);
      printf("%s\n", paint(Colour::Bold, number + text).c_str());
      return;
    }
    case TimelineKind::Comment:
      printf("      %s\n", paint(Colour::Dim, text).c_str());
      return;
    default: {
      char column[16];
      snprintf(column, sizeof column, "%-6s ",
               line.kind == TimelineKind::Nothing ? "" : timelineKindName(line.kind));
      printf("      %s%s\n", paint(line.colour, column).c_str(),
             paint(line.colour == Colour::Dim ? Colour::None : line.colour, text).c_str());
    }
  }
}

}  // namespace zangt::tool
