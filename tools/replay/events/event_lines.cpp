/*
 * Scans one log line and hands back its parts as views, without copying the fields. Three finders
 * each try their own layouts and look the tag up in tagRules(); a null rule means no match, so a
 * caller can try them in turn, and taglessForm() names layouts that carry no tag. headTime() reads
 * the header a finder returned, while splitComponent() and parseInt32() check single fields. The
 * views point into the caller's line, or into the buffer given to withoutColour(), and must not
 * outlive it.
 */
#include "replay/events/event_lines.h"

#include <algorithm>

#include "cli/unicode.h"

namespace zangt::tool {
namespace {

constexpr size_t kMaxFieldInReason = 80;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, which puts the leap day at a year's end: 1970-01-01 is taken as
  // year 1969, month index 10.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  // The month index is 0 for March. For 12-25 it is 9, so (153 * 9 + 2) / 5 = 275, plus 24, is day
  // 299 from 1 March; in 1970 the result is then 358, with 1 January as 0.
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Checks nothing itself: headTime() passes at most four characters, which shape() has found to be
// digits.
int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "SS.fff" or "S.ffffff" into microseconds; false past 12 digits of seconds.
bool secondsWithFraction(std::string_view text, int64_t &micros) {
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // Twelve digits of seconds times 1000000 stay below 10^18, which int64_t holds.
  if (!allDigits(whole) || whole.size() > 12 ||
      (dot != std::string_view::npos && !allDigits(fraction))) {
    return false;
  }
  micros = 0;
  for (char c : whole) micros = micros * 10 + (c - '0');
  micros *= 1000000;
  // The first fraction digit is worth 100000 microseconds and digits past the sixth are dropped:
  // .674 gives 600000 + 70000 + 4000.
  int64_t scale = 100000;
  for (size_t i = 0; i < fraction.size() && i < 6; ++i, scale /= 10)
    micros += (fraction[i] - '0') * scale;
  return true;
}

// In `pattern` a 'd' takes one digit and any other character only itself; the lengths must agree,
// so a longer token does not match by its start.
bool shape(std::string_view token, std::string_view pattern) {
  if (token.size() != pattern.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    if (pattern[i] == 'd' ? !isDigit(token[i]) : token[i] != pattern[i]) return false;
  }
  return true;
}

const TagRule *ruleFor(std::string_view tag) {
  for (const TagRule &rule : tagRules()) {
    if (tag == rule.tag) return &rule;
  }
  return nullptr;
}

bool priorityLetter(char c) {
  return std::string_view("VDIWEFS").find(c) != std::string_view::npos;
}

}  // namespace

bool plainName(std::string_view text) {
  if (text.empty() || !wellFormedUtf8(text)) return false;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, as parts of characters checked above; the unsigned cast keeps them
    // from comparing as negative where char is signed.
    if (byte <= 0x20 || byte == 0x7f) return false;
    if (std::string_view("\"#,[]{}/\\").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool parseInt32(std::string_view text, bool positive, int32_t &value) {
  // With `positive` a minus sign stays in the text and fails the digit check.
  bool negative = !positive && !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Ten digits cannot overflow the int64_t sum, so the range is tested once at the end:
  // -2147483648 passes, 2147483648 does not. `value` is left alone on failure.
  if (!allDigits(text) || text.size() > 10) return false;
  int64_t number = 0;
  for (char c : text) number = number * 10 + (c - '0');
  if (negative) number = -number;
  if (number > INT32_MAX || number < INT32_MIN || (positive && number == 0)) return false;
  value = static_cast<int32_t>(number);
  return true;
}

// Cut between characters, so that the part shown holds no broken one of its own; a byte that
// is not UTF-8 counts as one (printed as an escape).
std::string quotedShort(std::string_view field) {
  if (field.size() <= kMaxFieldInReason) return "'" + std::string(field) + "'";
  size_t cut = 0;
  while (cut < field.size()) {
    // At least one byte is taken each round, or the loop could stand still. With 79 bytes taken, a
    // two-byte character would make 81 and is left out.
    size_t length = std::max<size_t>(1, utf8Length(field.substr(cut)));
    if (cut + length > kMaxFieldInReason) break;
    cut += length;
  }
  return "'" + std::string(field.substr(0, cut)) + "...'";
}

std::string_view withoutColour(std::string_view raw, std::string &plain) {
  if (raw.find('\x1b') == std::string_view::npos) return raw;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
      // Runs to the sequence's final byte, which the outer loop's step then passes. A sequence
      // without one swallows the rest of the line.
      i += 2;
      while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
      continue;
    }
    plain += raw[i];
  }
  return plain;
}

// Reads blank-separated tokens from the left and stops at the first that is no part of a time, so
// the columns after it are not looked at. A date counts only before the clock, a zone only after
// it.
LogTime headTime(std::string_view header) {
  LogTime time;
  size_t begin = std::string_view::npos, end = 0;
  int64_t days = 0;
  bool haveDate = false, haveClock = false;
  int64_t clock = 0;
  for (size_t i = 0; i < header.size();) {
    if (isBlank(header[i])) {
      ++i;
      continue;
    }
    size_t stop = i;
    while (stop < header.size() && !isBlank(header[stop])) ++stop;
    std::string_view token = header.substr(i, stop - i);
    std::string_view clockPart = token.substr(0, 8);
    int64_t micros = 0;
    if (!haveDate && !haveClock && shape(token, "dd-dd")) {
      days = daysFromCivil(1970, number(token.substr(0, 2)), number(token.substr(3, 2)));
      haveDate = true;
      time.yearless = true;
    } else if (!haveDate && !haveClock && shape(token, "dddd-dd-dd")) {
      days = daysFromCivil(number(token.substr(0, 4)), number(token.substr(5, 2)),
                           number(token.substr(8, 2)));
      haveDate = true;
    } else if (!haveClock && shape(clockPart, "dd:dd:dd") &&
               (token.size() == 8 ||
                (token[8] == '.' &&
                 secondsWithFraction("0" + std::string(token.substr(8)), micros)))) {
      // 09:56:07.674 is 35767 seconds plus 674000 microseconds.
      clock = (number(token.substr(0, 2)) * 3600 + number(token.substr(3, 2)) * 60 +
               number(token.substr(6, 2))) *
                  int64_t{1000000} +
              micros;
      haveClock = true;
    } else if (!haveDate && !haveClock && token.find('.') != std::string_view::npos &&
               secondsWithFraction(token, micros)) {
      // The dot demanded above keeps a bare number, such as a pid, from being read as seconds.
      clock = micros;
      haveClock = true;
    } else if (haveClock && (token[0] == '+' || token[0] == '-') &&
               shape(token.substr(1), "dddd")) {
      // A zone: part of the text, not of the spacing.
    } else {
      break;
    }
    if (begin == std::string_view::npos) begin = i;
    end = stop;
    i = stop;
  }
  if (begin == std::string_view::npos) return time;
  time.text = std::string(header.substr(begin, end - begin));
  // A date alone sets `text` but leaves `micros` at -1; a clock alone counts from day 0.
  if (haveClock) time.micros = days * 86400 * int64_t{1000000} + clock;
  return time;
}

TaggedLine findTag(std::string_view line) {
  TaggedLine found;
  // `m_` is common to both prefixes, am_ and wm_. A candidate that fails a test below is passed
  // over and the search goes on to the right.
  for (size_t at = line.find("m_"); at != std::string_view::npos; at = line.find("m_", at + 1)) {
    if (at == 0 || (line[at - 1] != 'a' && line[at - 1] != 'w')) continue;
    size_t start = at - 1;
    size_t stop = start;
    while (stop < line.size() &&
           (line[stop] == '_' || isDigit(line[stop]) || (line[stop] >= 'a' && line[stop] <= 'z'))) {
      ++stop;
    }
    const TagRule *rule = ruleFor(line.substr(start, stop - start));
    // The letter and one separator must stand before the tag, hence at least two characters.
    if (!rule || start < 2 || !priorityLetter(line[start - 2])) continue;
    char before = line[start - 1];
    size_t letter = start - 2;
    if (before != ' ' && before != '/') continue;
    if (letter > 0 && !isBlank(line[letter - 1])) continue;
    std::string_view rest = trimLeft(line.substr(stop));
    if (!rest.empty() && rest.front() == '(') {
      size_t close = rest.find(')');
      if (close == std::string_view::npos) continue;
      rest = trimLeft(rest.substr(close + 1));
    }
    if (rest.empty() || rest.front() != ':') continue;
    found.rule = rule;
    found.header = line.substr(0, letter);
    found.message = trimLeft(rest.substr(1));
    return found;
  }
  return found;
}

TaggedLine findProcessFormTag(std::string_view line) {
  TaggedLine found;
  if (line.size() < 4 || !priorityLetter(line[0]) || line[1] != '(' || line.back() != ')') {
    return found;
  }
  size_t open = line.rfind("  (");
  size_t close = line.find(')');
  // The first `)` ends the pid and must come before the tag's bracket, or the message length below
  // would wrap around.
  if (open == std::string_view::npos || close == std::string_view::npos || close > open) {
    return found;
  }
  // Leaves out the three characters of `  (` and the final `)`.
  found.rule = ruleFor(line.substr(open + 3, line.size() - open - 4));
  if (!found.rule) return found;
  found.message = trimLeft(line.substr(close + 1, open - close - 1));
  return found;
}

TaggedLine findLongHeader(std::string_view line) {
  TaggedLine found;
  if (!startsWith(line, "[ ") || !endsWith(line, " ]")) return found;
  std::string_view inner = trimRight(line.substr(2, line.size() - 4));
  size_t blank = inner.find_last_of(" \t");
  if (blank == std::string_view::npos) return found;
  std::string_view last = inner.substr(blank + 1);
  if (last.size() < 3 || !priorityLetter(last[0]) || last[1] != '/') return found;
  // May be null for an unknown tag while `header` is still set, so callers must test `rule`.
  found.rule = ruleFor(last.substr(2));
  found.header = inner.substr(0, blank);
  return found;
}

std::string_view taglessForm(std::string_view line) {
  auto fields = [](std::string_view text) {
    return text.size() > 2 && text.front() == '[' && text.back() == ']' &&
           (isDigit(text[1]) || text[1] == '-') && text.find(',') != std::string_view::npos;
  };
  if (fields(line)) return "raw";
  if (line.size() > 3 && priorityLetter(line[0]) && line[1] == '(') {
    // Without `) ` the ids are empty and hold no colon, so close + 2 is used only for a position
    // that was found.
    size_t close = line.find(") ");
    std::string_view ids = line.substr(2, close == std::string_view::npos ? 0 : close - 2);
    if (ids.find(':') != std::string_view::npos && fields(line.substr(close + 2))) return "thread";
  }
  return "";
}

bool splitComponent(std::string_view component, std::string &package, std::string &activity) {
  size_t slash = component.find('/');
  std::string_view name = component.substr(0, slash);
  std::string_view cls = slash == std::string_view::npos ? "" : component.substr(slash + 1);
  std::string_view rest = startsWith(cls, ".") ? cls.substr(1) : cls;
  // plainName() refuses an empty class first, also when there is no slash, so front() and back()
  // have a character to read.
  if (!packageName(name) || !plainName(rest) || rest.front() == '.' || rest.back() == '.') {
    return false;
  }
  package = std::string(name);
  // `com.x/.Main` gives `com.x.Main`, while `com.x/com.y.Main` gives `com.y.Main`.
  activity = startsWith(cls, ".") ? package + std::string(cls) : std::string(cls);
  return true;
}

bool readComponent(std::string_view component, LibraryCall &call) {
  return splitComponent(component, call.package, call.activity);
}

}  // namespace zangt::tool
