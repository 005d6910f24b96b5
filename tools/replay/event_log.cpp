#include "replay/event_log.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "cli/unicode.h"
#include "common/properties.h"

namespace zangt::tool {
namespace {

// The window manager's tags since Android 10; the activity manager logged the same events
// under its own prefix before that, with the same fields. docs/replay.md says why each tag
// is the call it is, and why the others (wm_relaunch_activity, wm_new_intent, ...) are none.
const std::vector<TagRule> kTagRules = {
    {"wm_create_activity", HostCallKind::Start, 0, 3, -1, -1},
    {"wm_restart_activity", HostCallKind::Resume, 0, 3, -1, -1},
    {"wm_resume_activity", HostCallKind::Resume, 0, 3, -1, -1},
    {"wm_relaunch_resume_activity", HostCallKind::Resume, 0, 3, -1, -1},
    {"wm_pause_activity", HostCallKind::Pause, 0, 2, -1, -1},
    {"wm_stop_activity", HostCallKind::Stop, 0, 2, -1, -1},
    {"am_proc_start", HostCallKind::ProcessStart, 0, -1, 3, 1},
    {"am_create_activity", HostCallKind::Start, 0, 3, -1, -1},
    {"am_restart_activity", HostCallKind::Resume, 0, 3, -1, -1},
    {"am_resume_activity", HostCallKind::Resume, 0, 3, -1, -1},
    {"am_relaunch_resume_activity", HostCallKind::Resume, 0, 3, -1, -1},
    {"am_pause_activity", HostCallKind::Pause, 0, 2, -1, -1},
    {"am_stop_activity", HostCallKind::Stop, 0, 2, -1, -1},
};

constexpr const char kEventSection[] = "EVENT LOG";
constexpr const char kPropertySection[] = "SYSTEM PROPERTIES";
constexpr size_t kMaxFieldInReason = 80;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimRight(std::string_view text) {
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

std::string_view trimLeft(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// A class or process name: one script word, so no blank, control byte or quote, and none of
// the characters that frame the log's fields.
bool plainName(std::string_view text) {
  if (text.empty() || !wellFormedUtf8(text)) return false;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
    if (std::string_view("\"#,[]{}/\\").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// Android's package names: letters, digits and underscores in dotted segments.
bool packageName(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return isDigit(c) || c == '_' || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool parseInt32(std::string_view text, bool positive, int32_t &value) {
  bool negative = !positive && !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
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
std::string quoted(std::string_view field) {
  if (field.size() <= kMaxFieldInReason) return "'" + std::string(field) + "'";
  size_t cut = 0;
  while (cut < field.size()) {
    size_t length = std::max<size_t>(1, utf8Length(field.substr(cut)));
    if (cut + length > kMaxFieldInReason) break;
    cut += length;
  }
  return "'" + std::string(field.substr(0, cut)) + "...'";
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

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
  if (!allDigits(whole) || whole.size() > 12 ||
      (dot != std::string_view::npos && !allDigits(fraction))) {
    return false;
  }
  micros = 0;
  for (char c : whole) micros = micros * 10 + (c - '0');
  micros *= 1000000;
  int64_t scale = 100000;
  for (size_t i = 0; i < fraction.size() && i < 6; ++i, scale /= 10)
    micros += (fraction[i] - '0') * scale;
  return true;
}

bool shape(std::string_view token, std::string_view pattern) {
  if (token.size() != pattern.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    if (pattern[i] == 'd' ? !isDigit(token[i]) : token[i] != pattern[i]) return false;
  }
  return true;
}

struct LogTime {
  std::string text;
  int64_t micros = -1;
};

// The time at the head of a line in any of logcat's forms: a date (MM-DD, or YYYY-MM-DD with
// -v year), a time of day, seconds (-v epoch, -v monotonic), a zone (-v zone). The other
// columns (uid, pid, tid) are no time.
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
    } else if (!haveDate && !haveClock && shape(token, "dddd-dd-dd")) {
      days = daysFromCivil(number(token.substr(0, 4)), number(token.substr(5, 2)),
                           number(token.substr(8, 2)));
      haveDate = true;
    } else if (!haveClock && shape(clockPart, "dd:dd:dd") &&
               (token.size() == 8 ||
                (token[8] == '.' &&
                 secondsWithFraction("0" + std::string(token.substr(8)), micros)))) {
      clock = (number(token.substr(0, 2)) * 3600 + number(token.substr(3, 2)) * 60 +
               number(token.substr(6, 2))) *
                  int64_t{1000000} +
              micros;
      haveClock = true;
    } else if (!haveDate && !haveClock && token.find('.') != std::string_view::npos &&
               secondsWithFraction(token, micros)) {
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
  if (haveClock) time.micros = days * 86400 * int64_t{1000000} + clock;
  return time;
}

const TagRule *ruleFor(std::string_view tag) {
  for (const TagRule &rule : kTagRules) {
    if (tag == rule.tag) return &rule;
  }
  return nullptr;
}

bool priorityLetter(char c) {
  return std::string_view("VDIWEFS").find(c) != std::string_view::npos;
}

struct TaggedLine {
  const TagRule *rule = nullptr;
  std::string_view header;   // what comes before the priority letter
  std::string_view message;  // after the tag's colon
};

// The known tag of a line in threadtime's `P tag: ` or time's and brief's `P/tag(pid): `
// form, preceded by its priority letter so that a message quoting a tag is no match.
TaggedLine findTag(std::string_view line) {
  TaggedLine found;
  for (size_t at = line.find("m_"); at != std::string_view::npos; at = line.find("m_", at + 1)) {
    if (at == 0 || (line[at - 1] != 'a' && line[at - 1] != 'w')) continue;
    size_t start = at - 1;
    size_t stop = start;
    while (stop < line.size() &&
           (line[stop] == '_' || isDigit(line[stop]) || (line[stop] >= 'a' && line[stop] <= 'z'))) {
      ++stop;
    }
    const TagRule *rule = ruleFor(line.substr(start, stop - start));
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

// The section a bug report's `------ NAME (command) ------` line opens; false for any other
// line. dumpstate's closing `------ 0.2s was the duration of 'NAME' ------` opens "Other".
bool sectionHeader(std::string_view line, std::string_view &name) {
  constexpr std::string_view kMark = "------ ";
  constexpr std::string_view kEnd = " ------";
  if (line.size() < kMark.size() + kEnd.size() || !startsWith(line, kMark) ||
      !endsWith(line, kEnd)) {
    return false;
  }
  name = line.substr(kMark.size(), line.size() - kMark.size() - kEnd.size());
  name = name.substr(0, name.find(" ("));
  return true;
}

bool propertyOfInterest(std::string_view name) {
  return std::any_of(std::begin(kPropertiesRead), std::end(kPropertiesRead),
                     [&](const char *known) { return name == known; });
}

// `package/class` (or `package/.Class`, the class in full afterwards) into `call`.
bool readComponent(std::string_view component, HostCall &call) {
  size_t slash = component.find('/');
  std::string_view package = component.substr(0, slash);
  std::string_view cls = slash == std::string_view::npos ? "" : component.substr(slash + 1);
  std::string_view rest = startsWith(cls, ".") ? cls.substr(1) : cls;
  if (!packageName(package) || !plainName(rest) || rest.front() == '.' || rest.back() == '.') {
    return false;
  }
  call.package = std::string(package);
  call.activity = startsWith(cls, ".") ? call.package + std::string(cls) : std::string(cls);
  return true;
}

}  // namespace

const std::vector<TagRule> &tagRules() { return kTagRules; }

const char *hostCallWord(HostCallKind kind) {
  switch (kind) {
    case HostCallKind::Start:
      return "start";
    case HostCallKind::Resume:
      return "resume";
    case HostCallKind::Pause:
      return "pause";
    case HostCallKind::Stop:
      return "stop";
    case HostCallKind::ProcessStart:
      return "process-start";
  }
  // Reached just for a value outside the enumerators. With no default case, a compiler can warn
  // when a new kind has no word.
  return "?";
}

EventLogReader::EventLogReader(EventLogOptions options) : options_(std::move(options)) {}

bool EventLogReader::feed(std::string_view bytes) {
  if (stopped()) return false;
  // Written as a subtraction so that the sum cannot overflow: bytes_ grows only after this check
  // and so never exceeds maxBytes. With a bound of 100 and 90 bytes taken, a chunk of 11 is
  // refused whole and none of its lines are read.
  if (bytes.size() > options_.maxBytes - bytes_) {
    log_.stopped = "more than " + byteSize(options_.maxBytes) +
                   " of text, the most the tool reads of an events log";
    return false;
  }
  bytes_ += bytes.size();
  while (!bytes.empty() && !stopped()) {
    size_t newline = bytes.find('\n');
    std::string_view part = bytes.substr(0, newline);
    if (pending_.empty() && !pendingCut_ && newline != std::string_view::npos) {
      // The common case, without a copy.
      takeLine(part.substr(0, kMaxLineBytes), part.size() > kMaxLineBytes);
    } else {
      // pending_ never holds more than kMaxLineBytes, so this cannot wrap below zero. Once room is
      // 0 further bytes are dropped and pendingCut_ remembers it: a line of 70000 bytes keeps its
      // first 65536 and is marked cut.
      size_t room = kMaxLineBytes - pending_.size();
      pendingCut_ = pendingCut_ || part.size() > room;
      pending_.append(part.substr(0, room));
      if (newline != std::string_view::npos) {
        takeLine(pending_, pendingCut_);
        pending_.clear();
        pendingCut_ = false;
      }
    }
    // The tail without a newline is in pending_ by now and waits for the next chunk or finish().
    if (newline == std::string_view::npos) break;
    bytes.remove_prefix(newline + 1);
  }
  return !stopped();
}

EventLog EventLogReader::finish() {
  // A last line without a newline still counts. After a stop it is dropped, since nothing may be
  // added past the bound.
  if (!stopped() && (!pending_.empty() || pendingCut_)) takeLine(pending_, pendingCut_);
  pending_.clear();
  pendingCut_ = false;
  std::set<std::string> unversioned;
  for (HostCall &call : log_.calls) {
    // A process start has no version code; skipping the rest also keeps its package out of the
    // unversioned list.
    if (call.kind == HostCallKind::ProcessStart) {
      call.flattened = call.package;
      continue;
    }
    // The caller's code wins over the dump's, and the default comes last. Only the default marks
    // the package as unversioned, once however many calls it has.
    if (auto given = options_.versionCodes.find(call.package);
        given != options_.versionCodes.end()) {
      call.versionCode = given->second;
      call.versionSource = VersionSource::Override;
    } else if (auto dumped = log_.versionCodes.find(call.package);
               dumped != log_.versionCodes.end()) {
      call.versionCode = dumped->second.value;
      call.versionSource = VersionSource::PackageDump;
    } else {
      call.versionCode = options_.defaultVersionCode;
      call.versionSource = VersionSource::Default;
      unversioned.insert(call.package);
    }
    // Package com.x, activity com.x.Main and code 7 give "com.x/com.x.Main/7".
    call.flattened = call.package + "/" + call.activity + "/" + call.versionCode;
  }
  log_.unversioned.assign(unversioned.begin(), unversioned.end());
  return std::move(log_);
}

void EventLogReader::takeLine(std::string_view raw, bool cut) {
  ++log_.lines;
  std::string plain;
  if (raw.find('\x1b') != std::string_view::npos) {
    // -v color: drop the escape sequences around the text.
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
        i += 2;
        while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
        continue;
      }
      plain += raw[i];
    }
    raw = plain;
  }
  std::string_view line = trimRight(raw);
  std::string_view name;
  if (!cut && sectionHeader(line, name)) {
    log_.bugReport = true;
    section_ = name == kEventSection      ? Section::Events
               : name == kPropertySection ? Section::Properties
                                          : Section::Other;
    packageService_ = false;
    package_.clear();
    log_.propertyList = log_.propertyList || section_ == Section::Properties;
    return;
  }
  // Before any section the text is a capture: every kind of line is taken.
  if (section_ == Section::None || section_ == Section::Events) eventLine(line, cut);
  if (section_ == Section::None || section_ == Section::Properties) propertyLine(line);
  if (section_ == Section::None || section_ == Section::Other) packageLine(line);
}

void EventLogReader::eventLine(std::string_view line, bool cut) {
  TaggedLine tagged = findTag(line);
  if (!tagged.rule) return;
  const TagRule &rule = *tagged.rule;
  auto malformed = [&](const std::string &reason) {
    ++log_.malformed[rule.tag];
    if (log_.firstMalformed.size() < kMaxMalformedKept) {
      log_.firstMalformed.push_back({log_.lines, rule.tag, reason});
    }
  };
  if (cut) return malformed("longer than " + std::to_string(kMaxLineBytes) + " bytes");
  std::string_view message = tagged.message;
  if (message.size() < 2 || message.front() != '[' || message.back() != ']') {
    return malformed("no [...] list of fields");
  }
  message = message.substr(1, message.size() - 2);
  // Only the fields up to the last one read: a later one (an intent's URI) may hold commas.
  int needed = 1 + std::max({rule.user, rule.component, rule.process, rule.pid});
  std::vector<std::string_view> fields;
  for (size_t at = 0; static_cast<int>(fields.size()) < needed;) {
    size_t comma = message.find(',', at);
    fields.push_back(message.substr(at, comma == std::string_view::npos ? comma : comma - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  if (static_cast<int>(fields.size()) < needed) {
    return malformed(std::to_string(fields.size()) + " fields, at least " + std::to_string(needed) +
                     " expected");
  }
  HostCall call;
  call.kind = rule.call;
  call.line = log_.lines;
  call.tag = rule.tag;
  LogTime time = headTime(tagged.header);
  call.time = time.text;
  call.timeMicros = time.micros;
  if (!parseInt32(fields[rule.user], false, call.user)) {
    return malformed("user " + quoted(fields[rule.user]) + " is not an integer");
  }
  if (rule.component >= 0 && !readComponent(fields[rule.component], call)) {
    return malformed("component " + quoted(fields[rule.component]) + " is not package/class");
  }
  if (rule.process >= 0) {
    std::string_view process = fields[rule.process];
    std::string_view package = process.substr(0, process.find(':'));
    if (!plainName(process) || !packageName(package)) {
      return malformed("process name " + quoted(process) + " does not start with a package");
    }
    call.processName = std::string(process);
    call.package = std::string(package);
  }
  if (rule.pid >= 0 && !parseInt32(fields[rule.pid], true, call.pid)) {
    return malformed("pid " + quoted(fields[rule.pid]) + " is not a positive integer");
  }
  if (log_.calls.size() >= options_.maxCalls) {
    log_.stopped = "more than " + std::to_string(options_.maxCalls) +
                   " of the host's calls, the most one session holds: cut the log to the part "
                   "to play";
    return;
  }
  log_.calls.push_back(std::move(call));
}

void EventLogReader::propertyLine(std::string_view line) {
  // getprop's `[name]: [value]`.
  size_t middle = line.find("]: [");
  if (line.size() < 6 || line.front() != '[' || line.back() != ']' ||
      middle == std::string_view::npos) {
    return;
  }
  std::string_view name = line.substr(1, middle - 1);
  log_.propertyList = true;
  if (!propertyOfInterest(name)) return;
  std::string_view value = line.substr(middle + 4, line.size() - middle - 5);
  log_.properties.emplace(std::string(name), FoundValue{std::string(value), log_.lines});
}

void EventLogReader::packageLine(std::string_view line) {
  std::string_view text = trimLeft(line);
  size_t indent = line.size() - text.size();
  if (startsWith(text, "DUMP OF SERVICE ")) {
    packageService_ = endsWith(text, " package:");
    hiddenPackages_ = false;
    package_.clear();
    return;
  }
  // In a bug report, only the package manager's dump; a capture may be that dump alone.
  if (section_ != Section::None && !packageService_) return;
  if (text == "Packages:") {
    hiddenPackages_ = false;
    package_.clear();
  } else if (text == "Hidden system packages:") {
    hiddenPackages_ = true;
    package_.clear();
  } else if (startsWith(text, "Package [")) {
    size_t close = text.find(']');
    std::string_view name = text.substr(9, close == std::string_view::npos ? 0 : close - 9);
    package_ = hiddenPackages_ || !packageName(name) ? "" : std::string(name);
    packageIndent_ = indent;
  } else if (!package_.empty() && indent <= packageIndent_) {
    package_.clear();
  } else if (!package_.empty() && startsWith(text, "versionCode=")) {
    std::string_view value = text.substr(12);
    value = value.substr(0, value.find(' '));
    if (allDigits(value) && log_.versionCodes.size() >= options_.maxCalls &&
        !log_.versionCodes.count(package_)) {
      log_.stopped = "version codes of more than " + std::to_string(options_.maxCalls) +
                     " packages, the most one session holds";
    } else if (allDigits(value)) {
      log_.versionCodes.emplace(package_, FoundValue{std::string(value), log_.lines});
    }
  }
}

EventLog readEventLog(std::istream &in, const EventLogOptions &options) {
  EventLogReader reader(options);
  std::string buffer(64 * 1024, '\0');
  while (in) {
    in.read(&buffer[0], static_cast<std::streamsize>(buffer.size()));
    // The last read usually falls short and fails the stream, yet gcount() still tells how many
    // bytes came, and they are fed before the loop ends.
    if (!reader.feed(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())))) break;
  }
  return reader.finish();
}

std::string byteSize(uint64_t bytes) {
  // A unit is used just for whole multiples, so no bound is rounded: 1536 MiB stays "1536 MiB",
  // and 1000 stays "1000 bytes".
  if (bytes >= (uint64_t{1} << 30) && bytes % (uint64_t{1} << 30) == 0) {
    return std::to_string(bytes >> 30) + " GiB";
  }
  if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

}  // namespace zangt::tool
