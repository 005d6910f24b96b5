/*
 * Turns the script's text into events. parseScript cuts it into numbered lines, and parseLine
 * splits each into words, finds the first word's row in kEvents and lets readEvent check the count
 * before the row's reader runs, so a reader can index the words its row guarantees. A bad line is
 * added to the errors and reading goes on, so one pass reports them all. Apart from the line
 * number and the errors, lines share only the daemon's state, which parseScript keeps.
 */
#include "replay/replay_script.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "catalog/catalog_schema.h"
#include "cli/suggestions.h"

namespace zangt::tool {
namespace {

// Compared after splitWords has dropped the quotes, so a quoted "(null)" reads as null too.
constexpr const char kNull[] = "(null)";
constexpr int kMaxThreads = 256;

// Words separated by blanks; "double quotes" keep blanks (and an empty value) in one word.
bool splitWords(const std::string &text, std::vector<std::string> &words, std::string &error) {
  size_t i = 0;
  while (i < text.size()) {
    if (isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    // A # opens a comment only where a word would begin: in `set a#b c` it stays part of the word
    // a#b, while in `start x # note` the rest of the line is dropped.
    if (text[i] == '#') break;
    std::string word;
    if (text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string::npos) {
        error = "unterminated quote";
        return false;
      }
      // For "" the closing quote is at i + 1, so the length is 0 and an empty word is still
      // pushed. The closing quote ends the word, and there is no escape: `"a"b` gives the two
      // words a and b.
      word = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < text.size() && !isspace(static_cast<unsigned char>(text[i]))) word += text[i++];
    }
    words.push_back(word);
  }
  return true;
}

// The range joins the signed and unsigned 32-bit ones, so -1 and 4294967295 both pass and
// 4294967296 does not. On failure `value` keeps what it held.
bool parseInteger(const std::string &text, int64_t &value) {
  // strtoll would read an empty text as 0 with `end` at the terminator, which passes the check
  // below.
  if (text.empty()) return false;
  // Decimal, or hex after 0x: base 0 would also read a leading 0 as octal (010 as 8).
  size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool hex = text.compare(digits, 2, "0x") == 0 || text.compare(digits, 2, "0X") == 0;
  // strtoll sets errno on overflow but does not clear it on success, so an earlier failure would
  // be taken for this one's.
  errno = 0;
  char *end = nullptr;
  int64_t parsed = strtoll(text.c_str(), &end, hex ? 16 : 10);
  // Anything left after the digits refuses the word: 12ab stops at a, and a bare 0x stops at x.
  if (errno || *end || parsed < INT32_MIN || parsed > UINT32_MAX) return false;
  value = parsed;
  return true;
}

// What an event's words after the first say, read into `event`; "" when they are well formed,
// else the message ("" with `usage` set when only the usage can say).
using ReadArgs = std::string (*)(ScriptEvent &event, bool &usage);

// The script's words: each event's arity (its words after the first) and how they are read.
struct EventSpec {
  const char *word;
  ScriptEventKind kind;
  const char *usage;
  size_t least, most;
  ReadArgs read;  // null: nothing but the count to check
};

// Reads args[0] unchecked, so a row that uses it needs `least` to be 1 or more. The unused flag
// gives it the ReadArgs signature, which lets the table name it directly.
std::string takeString(ScriptEvent &event, bool &) {
  event.nullString = event.args[0] == kNull;
  return "";
}

// Three cases stay apart for the player: no FLAGS word leaves flags 0 and nullFlags false, (null)
// sets nullFlags, and a number sets flags.
std::string readStart(ScriptEvent &event, bool &usage) {
  takeString(event, usage);
  if (event.args.size() < 2) return "";
  const std::string &flags = event.args[1];
  if (flags == kNull) {
    event.nullFlags = true;
  } else if (!parseInteger(flags, event.flags)) {
    return "flags '" + flags + "' is not an integer (decimal, or hex with 0x)";
  }
  return "";
}

// `word` is one of `words`, or the message that says so (empty when no hint helps).
std::string oneOf(const std::string &word, const std::vector<std::string> &words, bool &usage) {
  if (std::find(words.begin(), words.end(), word) != words.end()) return "";
  std::string hint = didYouMean(word, words);
  // An empty result means either a match or no hint, and only `usage` tells them apart, so a
  // caller that goes on to use the word must test both.
  usage = hint.empty();
  return hint.empty() ? "" : "unknown word '" + word + "'" + hint;
}

std::string readProcessStart(ScriptEvent &event, bool &usage) {
  const std::vector<std::string> &args = event.args;
  if (std::string wrong = oneOf(args[1], {"pid", "threads", "task"}, usage);
      !wrong.empty() || usage) {
    return wrong;
  }
  takeString(event, usage);
  // The pid form leaves both flags false.
  event.spawn = args[1] == "threads";
  event.task = args[1] == "task";
  // One parse serves the three forms by choosing where the number lands: `threads 4` sets
  // threadCount to 4, while `pid 120` and `task 120` set pid to 120. The reference depends on
  // `spawn`, so that must be set first.
  int64_t &number = event.spawn ? event.threadCount : event.pid;
  if (!parseInteger(args[2], number)) return "'" + args[2] + "' is not an integer";
  if (event.spawn && (number < 1 || number > kMaxThreads)) {
    return "threads must be between 1 and " + std::to_string(kMaxThreads);
  }
  // A folder name, and a pid the system process could pass.
  if (event.task && (number < 1 || number > INT32_MAX)) return "task PID must be above 0";
  return "";
}

std::string readScale(ScriptEvent &event, bool &usage) {
  takeString(event, usage);
  static const std::vector<std::string> kTypes(std::begin(schema::kScaleTypeNames),
                                               std::end(schema::kScaleTypeNames));
  const std::string &type = event.args[1];
  auto named = std::find(kTypes.begin(), kTypes.end(), type);
  if (named != kTypes.end()) {
    // A name's position in the schema's list is its type number, so the third name gives 2. A word
    // that is not a name may be any integer parseInteger takes, with or without a name of its own.
    event.scaleType = named - kTypes.begin();
  } else if (!parseInteger(type, event.scaleType)) {
    std::string hint = didYouMean(type, kTypes);
    return "unknown scale '" + type + "'" +
           (hint.empty() ? " (window, transition, animator or a number)" : hint);
  }
  return "";
}

std::string readNetwork(ScriptEvent &event, bool &usage) {
  takeString(event, usage);
  const std::vector<std::string> &args = event.args;
  // The row's range of 1 to 3 words also lets 2 through, but FIRST without SECOND is no valid
  // form, so the usage is shown.
  if (args.size() == 2) {
    usage = true;
    return "";
  }
  if (args.size() == 3 &&
      (!parseInteger(args[1], event.networkFirst) || !parseInteger(args[2], event.networkSecond))) {
    return "FIRST and SECOND must be integers";
  }
  return "";
}

std::string readDaemon(ScriptEvent &event, bool &usage) {
  std::string wrong = oneOf(event.args[0], {"up", "down"}, usage);
  // Also runs for a wrong word, harmlessly: the message or `usage` makes parseLine drop the event.
  event.up = event.args[0] == "up";
  return wrong;
}

// By ScriptEventKind, from Set on.
constexpr EventSpec kEvents[] = {
    {"set", ScriptEventKind::Set, "set KEY VALUE", 2, 2, nullptr},
    {"unset", ScriptEventKind::Unset, "unset KEY", 1, 1, nullptr},
    {"init", ScriptEventKind::Init, "init", 0, 0, nullptr},
    {"deinit", ScriptEventKind::Deinit, "deinit", 0, 0, nullptr},
    {"dump", ScriptEventKind::Dump, "dump", 0, 0, nullptr},
    {"start", ScriptEventKind::Start, "start STRING [FLAGS]", 1, 2, readStart},
    {"resume", ScriptEventKind::Resume, "resume STRING", 1, 1, takeString},
    {"pause", ScriptEventKind::Pause, "pause STRING", 1, 1, takeString},
    {"stop", ScriptEventKind::Stop, "stop STRING", 1, 1, takeString},
    {"process-start", ScriptEventKind::ProcessStart,
     "process-start STRING pid PID | process-start STRING threads N | process-start STRING task "
     "PID",
     3, 3, readProcessStart},
    {"scale", ScriptEventKind::Scale, "scale STRING window|transition|animator|TYPE", 2, 2,
     readScale},
    {"network", ScriptEventKind::Network, "network STRING [FIRST SECOND]", 1, 3, readNetwork},
    {"daemon", ScriptEventKind::Daemon, "daemon up|down", 1, 1, readDaemon},
};
// The number of kinds ahead of the table, so kind minus this is the row: Start is 7, Set is 2, and
// its row is 5.
constexpr size_t kFirstWorded = static_cast<size_t>(ScriptEventKind::Set);

// Checked at compile time because eventWord indexes the table by kind without a search; a swapped
// row would give another event's word.
constexpr bool eventsInOrder() {
  for (size_t i = 0; i < std::size(kEvents); ++i) {
    if (static_cast<size_t>(kEvents[i].kind) != kFirstWorded + i) return false;
  }
  return true;
}
static_assert(std::size(kEvents) == static_cast<size_t>(ScriptEventKind::Count) - kFirstWorded,
              "a row for every ScriptEventKind that has a word");
static_assert(eventsInOrder(), "one row per worded ScriptEventKind, in its order");

const EventSpec *findEvent(const std::string &word) {
  for (const EventSpec &spec : kEvents) {
    if (word == spec.word) return &spec;
  }
  return nullptr;
}

// A line with no word: kept for the timeline, as the script's own comments explain what comes
// next.
ScriptEvent wordless(int number, const std::string &raw) {
  // The '\r' is among the trimmed characters because parseScript cuts at '\n' alone, which leaves
  // a carriage return at the end of each line of a CRLF script.
  size_t first = raw.find_first_not_of(" \t\r");
  if (first == std::string::npos) return ScriptEvent{number, ScriptEventKind::Blank, "", {}};
  std::string comment = raw.substr(first);
  comment.erase(comment.find_last_not_of(" \t\r") + 1);
  return ScriptEvent{number, ScriptEventKind::Comment, comment, {}};
}

// The event's words, or the message that says what is wrong with them.
std::string readEvent(const EventSpec &spec, ScriptEvent &event) {
  // `set KEY` has one word where the row asks for two, so the reader is skipped and the usage
  // becomes the message.
  bool usage = event.args.size() < spec.least || event.args.size() > spec.most;
  std::string wrong;
  if (!usage && spec.read) wrong = spec.read(event, usage);
  // A reader's own message wins over the usage, being the more exact of the two.
  if (usage && wrong.empty()) return "expected '" + std::string(spec.usage) + "'";
  return wrong;
}

// Returns an event, or nullopt after adding exactly one error for the line.
std::optional<ScriptEvent> parseLine(int number, const std::string &raw,
                                     std::vector<ScriptError> &errors) {
  std::vector<std::string> words;
  std::string error;
  auto fail = [&](const std::string &message) {
    errors.push_back({number, message});
    return std::nullopt;
  };
  // Must come before any parsing: strtoll stops at a NUL, so a word of 12, NUL and 3 would pass as
  // 12. Columns count from 1, so index 4 is reported as 5.
  if (size_t nul = raw.find('\0'); nul != std::string::npos) {
    return fail("a NUL byte at column " + std::to_string(nul + 1) + ": the script is not text");
  }
  if (!splitWords(raw, words, error)) return fail(error);
  if (words.empty()) return wordless(number, raw);
  const EventSpec *spec = findEvent(words[0]);
  if (!spec) {
    std::vector<std::string> names;
    for (const EventSpec &candidate : kEvents) names.push_back(candidate.word);
    return fail("unknown event '" + words[0] + "'" + didYouMean(words[0], names));
  }
  ScriptEvent event{number, spec->kind, "", {words.begin() + 1, words.end()}};
  std::string text = raw;
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t\r") + 1);
  event.text = text;
  if (std::string wrong = readEvent(*spec, event); !wrong.empty()) return fail(wrong);
  return event;
}

}  // namespace

const char *eventWord(ScriptEventKind kind) {
  if (kind == ScriptEventKind::Comment) return "comment";
  if (kind == ScriptEventKind::Blank) return "blank";
  // `kind` must be a real kind: Count would index one past the last row.
  return kEvents[static_cast<size_t>(kind) - kFirstWorded].word;
}

Script parseScript(const std::string &text) {
  Script script;
  int number = 0;
  int daemonUp = 0;  // the line of the `daemon up` in force, 0 when none is up
  // Line by line as getline reads them: a final newline ends the last line, adds none.
  for (size_t start = 0; start < text.size();) {
    // On a last line without a newline find gives npos, which min turns into the text's size.
    // "a\nb\n" gives lines at 0 and 2 and stops at start 4, so two lines; "a\n\n" gives a and a
    // blank one.
    size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    if (std::optional<ScriptEvent> event = parseLine(++number, line, script.errors)) {
      if (event->kind == ScriptEventKind::Daemon && event->up == (daemonUp != 0)) {
        script.errors.push_back({number, event->up ? "the game daemon is already up (since line " +
                                                         std::to_string(daemonUp) + ")"
                                                   : std::string("no game daemon is up")});
      } else {
        if (event->kind == ScriptEventKind::Daemon) daemonUp = event->up ? number : 0;
        script.events.push_back(*event);
      }
    }
    start = end + 1;
  }
  return script;
}

}  // namespace zangt::tool
