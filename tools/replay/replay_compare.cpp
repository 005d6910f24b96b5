/*
 * Reduces two played timelines to the events whose effects changed, then prints them.
 * changedEvents groups each timeline's effect lines under their event, keyed by script line, and
 * takes the difference both ways; effectOf supplies the text that decides whether two effects are
 * equal. The results are pointers into the two timelines, so both vectors must outlive the changes
 * and stay unmodified until printChanges is done.
 */
#include "replay/replay_compare.h"

#include <stdio.h>

#include "cli/json.h"
#include "cli/output.h"

namespace zangt::tool {
namespace {

struct EventEffects {
  const TimelineLine *event = nullptr;
  std::vector<const TimelineLine *> effects;
};

// Each event's effect lines, by script line.
std::map<int, EventEffects> byEvent(const std::vector<TimelineLine> &lines) {
  std::map<int, EventEffects> events;
  // Lines before the first event have no owner and are dropped.
  EventEffects *current = nullptr;
  for (const TimelineLine &line : lines) {
    if (line.kind == TimelineKind::Event) {
      current = &events[line.line];
      current->event = &line;
    } else if (current && !effectOf(line).empty()) {
      current->effects.push_back(&line);
    }
  }
  return events;
}

// The lines of `from` that `other` has no match for, in order, each match used once.
std::vector<const TimelineLine *> unmatched(const std::vector<const TimelineLine *> &from,
                                            const std::vector<const TimelineLine *> &other) {
  // Marks what is matched so that repeats count: A, A, B against A leaves A, B. Position is
  // ignored, so the same effects in another order leave nothing.
  std::vector<bool> used(other.size(), false);
  std::vector<const TimelineLine *> left;
  for (const TimelineLine *line : from) {
    bool found = false;
    for (size_t i = 0; i < other.size() && !found; ++i) {
      if (!used[i] && effectOf(*other[i]) == effectOf(*line)) used[i] = found = true;
    }
    if (!found) left.push_back(line);
  }
  return left;
}

// Compares the second argument of perf_lock_use_profile, the list of perf_lock_acq, and otherwise
// the function's name alone. A difference confined to the other arguments reads as no change.
std::string perfEffect(const Json::Value &fields) {
  std::string function = fields["function"].asString();
  if (function == "perf_lock_use_profile" && fields["arguments"].size() == 2) {
    return function + " " + fields["arguments"][1].asString();
  }
  if (function == "perf_lock_acq") return function + " " + jsonLine(fields["list"]);
  return function;
}

// Without a `thread` field the whole text is compared. With one, the thread stays out and the
// outcome is one of three: no file, not written, or written with its count.
std::string procEffect(const TimelineLine &line) {
  const Json::Value &fields = line.fields;
  if (!fields.isMember("thread")) return line.text;
  if (fields["exists"] == false) return "no file";
  return fields["value"].asString().empty() ? "not written"
                                            : "written " + fields["writes"].asString() + " times";
}

void printLine(const char *sign, const TimelineLine &line) {
  char column[16];
  snprintf(column, sizeof column, "%-6s ", timelineKindName(line.kind));
  printf("      %s %s%s\n", sign, column, printable(line.text).c_str());
}

void printJson(const char *side, const TimelineLine &line) {
  Json::Value object(Json::objectValue);
  object["kind"] = timelineKindName(line.kind);
  object["line"] = line.line;
  // An event's own line passes "" and so gets no `side` key.
  if (*side) object["side"] = side;
  object["fields"] = line.fields;
  object["text"] = line.text;
  addOrigin(object, line);
  printf("%s\n", jsonLine(object).c_str());
}

}  // namespace

// An empty result also keeps a line out of byEvent's lists, so a kind given a case here starts to
// count in comparisons.
std::string effectOf(const TimelineLine &line) {
  const std::string kind = timelineKindName(line.kind);
  switch (line.kind) {
    case TimelineKind::Flags:
      return kind + " " + line.fields["after"].asString();
    case TimelineKind::Perf:
      return kind + " " + perfEffect(line.fields);
    // A line with `sent` is compared by its whole text, the others by opcode and name.
    case TimelineKind::Gamed:
      return kind + " " +
             (line.fields.isMember("sent")
                  ? line.text
                  : line.fields["opcode"].asString() + " " + line.fields["name"].asString());
    case TimelineKind::Proc:
      return kind + " " + procEffect(line);
    case TimelineKind::Scale:
      return kind + " " + line.text;
    case TimelineKind::Net:
      return kind + (line.fields["requested"].asBool() ? " requested" : " no request");
    default:
      return "";
  }
}

std::vector<EventChange> changedEvents(const std::vector<TimelineLine> &before,
                                       const std::vector<TimelineLine> &after) {
  std::map<int, EventEffects> old = byEvent(before), now = byEvent(after);
  std::vector<EventChange> changes;
  for (const auto &[line, effects] : old) {
    // operator[] makes an empty entry when `after` lacks the event, so all its old effects then
    // come out in change.before.
    const EventEffects &other = now[line];
    EventChange change{effects.event, unmatched(effects.effects, other.effects),
                       unmatched(other.effects, effects.effects)};
    if (!change.before.empty() || !change.after.empty()) changes.push_back(change);
  }
  return changes;
}

void printChanges(const std::vector<EventChange> &changes, TimelineFormat format) {
  for (const EventChange &change : changes) {
    if (format == TimelineFormat::Json) {
      printJson("", *change.event);
      for (const TimelineLine *line : change.before) printJson("old", *line);
      for (const TimelineLine *line : change.after) printJson("new", *line);
      continue;
    }
    char number[16];
    snprintf(number, sizeof number, "%4d  ", change.event->line);
    printf("%s\n", paint(Colour::Bold, number + printable(change.event->text)).c_str());
    for (const TimelineLine *line : change.before) printLine("-", *line);
    for (const TimelineLine *line : change.after) printLine("+", *line);
  }
}

}  // namespace zangt::tool
