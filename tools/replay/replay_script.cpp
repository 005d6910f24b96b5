#include "replay/replay_script.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "cli/suggestions.h"
#include "probe/scale_types.h"

namespace zangt::tool {
namespace {

struct EventSpec {
  const char *word;
  ScriptEventKind kind;
  const char *usage;
};

const EventSpec kEvents[] = {
    {"set", ScriptEventKind::Set, "set KEY VALUE"},
    {"unset", ScriptEventKind::Unset, "unset KEY"},
    {"init", ScriptEventKind::Init, "init"},
    {"deinit", ScriptEventKind::Deinit, "deinit"},
    {"dump", ScriptEventKind::Dump, "dump"},
    {"start", ScriptEventKind::Start, "start STRING [FLAGS]"},
    {"resume", ScriptEventKind::Resume, "resume STRING"},
    {"pause", ScriptEventKind::Pause, "pause STRING"},
    {"stop", ScriptEventKind::Stop, "stop STRING"},
    {"process-start", ScriptEventKind::ProcessStart,
     "process-start STRING pid PID | process-start STRING threads N"},
    {"scale", ScriptEventKind::Scale, "scale STRING window|transition|animator|TYPE"},
    {"network", ScriptEventKind::Network, "network STRING [FIRST SECOND]"},
    {"daemon", ScriptEventKind::Daemon, "daemon up|down"},
};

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
    if (text[i] == '#') break;
    std::string word;
    if (text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string::npos) {
        error = "unterminated quote";
        return false;
      }
      word = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < text.size() && !isspace(static_cast<unsigned char>(text[i]))) word += text[i++];
    }
    words.push_back(word);
  }
  return true;
}

bool parseInteger(const std::string &text, int64_t &value) {
  if (text.empty()) return false;
  // Decimal, or hex after 0x: base 0 would also read a leading 0 as octal (010 as 8).
  size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool hex = text.compare(digits, 2, "0x") == 0 || text.compare(digits, 2, "0X") == 0;
  errno = 0;
  char *end = nullptr;
  int64_t parsed = strtoll(text.c_str(), &end, hex ? 16 : 10);
  if (errno || *end || parsed < INT32_MIN || parsed > UINT32_MAX) return false;
  value = parsed;
  return true;
}

std::optional<ScriptEvent> parseLine(int number, const std::string &raw,
                                     std::vector<ScriptError> &errors) {
  std::vector<std::string> words;
  std::string error;
  auto fail = [&](const std::string &message) {
    errors.push_back({number, message});
    return std::nullopt;
  };
  if (size_t nul = raw.find('\0'); nul != std::string::npos) {
    return fail("a NUL byte at column " + std::to_string(nul + 1) + ": the script is not text");
  }
  if (!splitWords(raw, words, error)) return fail(error);
  if (words.empty()) {
    // Kept for the timeline: the script's own comments explain what comes next.
    size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string::npos) return ScriptEvent{number, ScriptEventKind::Blank, "", {}};
    std::string comment = raw.substr(first);
    comment.erase(comment.find_last_not_of(" \t\r") + 1);
    return ScriptEvent{number, ScriptEventKind::Comment, comment, {}};
  }

  const EventSpec *spec = nullptr;
  for (const EventSpec &candidate : kEvents) {
    if (words[0] == candidate.word) spec = &candidate;
  }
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
  const std::vector<std::string> &args = event.args;
  auto usage = [&]() { return fail("expected '" + std::string(spec->usage) + "'"); };
  auto takeString = [&]() { event.nullString = args[0] == kNull; };

  switch (spec->kind) {
    case ScriptEventKind::Comment:
    case ScriptEventKind::Blank:
      break;
    case ScriptEventKind::Set:
      if (args.size() != 2) return usage();
      break;
    case ScriptEventKind::Unset:
      if (args.size() != 1) return usage();
      break;
    case ScriptEventKind::Init:
    case ScriptEventKind::Deinit:
    case ScriptEventKind::Dump:
      if (!args.empty()) return usage();
      break;
    case ScriptEventKind::Start:
      if (args.empty() || args.size() > 2) return usage();
      takeString();
      if (args.size() == 2) {
        if (args[1] == kNull) {
          event.nullFlags = true;
        } else if (!parseInteger(args[1], event.number)) {
          return fail("flags '" + args[1] + "' is not an integer (decimal, or hex with 0x)");
        }
      }
      break;
    case ScriptEventKind::Resume:
    case ScriptEventKind::Pause:
    case ScriptEventKind::Stop:
      if (args.size() != 1) return usage();
      takeString();
      break;
    case ScriptEventKind::ProcessStart:
      if (args.size() != 3 || (args[1] != "pid" && args[1] != "threads")) {
        std::string hint = args.size() == 3 ? didYouMean(args[1], {"pid", "threads"}) : "";
        if (!hint.empty()) return fail("unknown word '" + args[1] + "'" + hint);
        return usage();
      }
      takeString();
      event.spawn = args[1] == "threads";
      if (!parseInteger(args[2], event.number)) return fail("'" + args[2] + "' is not an integer");
      if (event.spawn && (event.number < 1 || event.number > kMaxThreads)) {
        return fail("threads must be between 1 and " + std::to_string(kMaxThreads));
      }
      break;
    case ScriptEventKind::Scale: {
      if (args.size() != 2) return usage();
      takeString();
      static const std::vector<std::string> kTypes(std::begin(kScaleTypeNames),
                                                   std::end(kScaleTypeNames));
      auto named = std::find(kTypes.begin(), kTypes.end(), args[1]);
      if (named != kTypes.end()) {
        event.number = named - kTypes.begin();
      } else if (!parseInteger(args[1], event.number)) {
        std::string hint = didYouMean(args[1], kTypes);
        return fail("unknown scale '" + args[1] + "'" +
                    (hint.empty() ? " (window, transition, animator or a number)" : hint));
      }
      break;
    }
    case ScriptEventKind::Network:
      if (args.size() != 1 && args.size() != 3) return usage();
      takeString();
      if (args.size() == 3 &&
          (!parseInteger(args[1], event.number) || !parseInteger(args[2], event.second))) {
        return fail("FIRST and SECOND must be integers");
      }
      break;
    case ScriptEventKind::Daemon:
      if (args.size() != 1 || (args[0] != "up" && args[0] != "down")) {
        std::string hint = args.size() == 1 ? didYouMean(args[0], {"up", "down"}) : "";
        if (!hint.empty()) return fail("unknown word '" + args[0] + "'" + hint);
        return usage();
      }
      event.up = args[0] == "up";
      break;
  }
  return event;
}

}  // namespace

const char *eventWord(ScriptEventKind kind) {
  for (const EventSpec &spec : kEvents) {
    if (spec.kind == kind) return spec.word;
  }
  return kind == ScriptEventKind::Comment ? "comment" : "blank";
}

Script parseScript(const std::string &text) {
  Script script;
  int number = 0;
  int daemonUp = 0;  // the line of the `daemon up` in force, 0 when none is up
  // Line by line as getline reads them: a final newline ends the last line, adds none.
  for (size_t start = 0; start < text.size();) {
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
