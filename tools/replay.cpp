// zan-gt replay: plays the host. Runs a script of host events against libzan-gt under a device
// root and prints a timeline of each event, the library's log lines and their effects.
#include <dirent.h>
#include <errno.h>
#include <inttypes.h>
#include <math.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "testing/device_root.h"
#include "testing/gamed_listener.h"
#include "testing/perf_journal.h"
#include "tool_library.h"
#include "tool_output.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt replay [--root DIR] SCRIPT\n"
    "\n"
    "Plays the host: loads libzan-gt with dlopen, runs SCRIPT's host events against a device\n"
    "root and prints a timeline: each event, the library's log lines, and its effects (the\n"
    "flags word, every call into the performance-lock library, every message that reached the\n"
    "game daemon, every sched_group_id write, the scale written or left, the network request).\n"
    "\n"
    "  --root DIR   start from a copy of DIR, a folder shaped like a device\n"
    "               (system/etc/whitelistedapps.xml, proc/...); DIR itself is never written.\n"
    "               Default: an empty temporary device root.\n"
    "\n"
    "Script lines (see docs/replay.md):\n"
    "  set KEY VALUE | unset KEY                    system properties\n"
    "  init | deinit | dump                         library start-up, tear-down, list dump\n"
    "  start STRING [FLAGS] | resume STRING | pause STRING | stop STRING\n"
    "  process-start STRING pid PID | process-start STRING threads N\n"
    "  scale STRING window|transition|animator|TYPE\n"
    "  network STRING [FIRST SECOND]\n"
    "  daemon up | daemon down\n"
    "  # comment\n"
    "STRING (null) passes a null pointer. Debug logging is on unless the script turns it off.\n"
    "\n"
    "exit status: 0 played, 2 script error or usage\n";

enum class Kind {
  Comment,
  Blank,
  Set,
  Unset,
  Init,
  Deinit,
  Dump,
  Start,
  Resume,
  Pause,
  Stop,
  ProcessStart,
  Scale,
  Network,
  Daemon
};

// One row of the script grammar: the first word of a line, the kind it selects, and the form
// quoted back when the arguments do not fit.
struct EventSpec {
  const char *word;
  Kind kind;
  const char *usage;
};

// Comment and Blank have no row here because parseLine makes those events itself. The words also
// serve as candidates for the "did you mean" suggestion.
const EventSpec kEvents[] = {
    {"set", Kind::Set, "set KEY VALUE"},
    {"unset", Kind::Unset, "unset KEY"},
    {"init", Kind::Init, "init"},
    {"deinit", Kind::Deinit, "deinit"},
    {"dump", Kind::Dump, "dump"},
    {"start", Kind::Start, "start STRING [FLAGS]"},
    {"resume", Kind::Resume, "resume STRING"},
    {"pause", Kind::Pause, "pause STRING"},
    {"stop", Kind::Stop, "stop STRING"},
    {"process-start", Kind::ProcessStart,
     "process-start STRING pid PID | process-start STRING threads N"},
    {"scale", Kind::Scale, "scale STRING window|transition|animator|TYPE"},
    {"network", Kind::Network, "network STRING [FIRST SECOND]"},
    {"daemon", Kind::Daemon, "daemon up|down"},
};

// Compared after splitWords has removed the quotes, so a quoted "(null)" means a null pointer as
// well.
constexpr const char kNull[] = "(null)";
constexpr int kMaxThreads = 256;

// One parsed script line. `kind` decides which fields count: `spawn` belongs to process-start,
// `up` to daemon, `nullFlags` to start, and `number` also holds network's first integer. Fields a
// line does not mention keep their defaults.
struct Event {
  int line;
  Kind kind;
  std::string text;  // the line as written, without its comment
  std::vector<std::string> args;
  bool nullString = false;
  bool nullFlags = false;
  // 64 bits on every target, so that the 32-bit range checks below hold on 32-bit builds too.
  int64_t number = 0;  // flags, pid, thread count or scale type
  int64_t second = 0;  // network's second integer
  bool spawn = false;
  bool up = false;
};

struct ScriptError {
  int line;
  std::string message;
};

// Words separated by blanks; "double quotes" keep blanks (and an empty value) in one word.
bool splitWords(const std::string &text, std::vector<std::string> &words, std::string &error) {
  size_t i = 0;
  while (i < text.size()) {
    if (isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    // A # begins a comment only where a new word could begin, so a#b stays one word while "a #b"
    // ends after a.
    if (text[i] == '#') break;
    std::string word;
    if (text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string::npos) {
        error = "unterminated quote";
        return false;
      }
      // The closing quote ends the word even when no blank follows: "ab"cd gives the two words ab
      // and cd. A quote in the middle of an unquoted word is an ordinary character.
      word = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < text.size() && !isspace(static_cast<unsigned char>(text[i]))) word += text[i++];
    }
    words.push_back(word);
  }
  return true;
}

// Base 0 lets strtoll read the prefix: 0x10 is 16 and 010 is 8. `value` is written only on
// success, so a refused word leaves the event's default in place.
bool parseInteger(const std::string &text, int64_t &value) {
  if (text.empty()) return false;
  errno = 0;
  char *end = nullptr;
  int64_t parsed = strtoll(text.c_str(), &end, 0);
  // errno catches what overflows 64 bits and *end catches trailing text such as 12x. The range
  // spans signed and unsigned 32-bit values, so a flags word may be written as -1 or as
  // 0xffffffff, while 4294967296 is refused.
  if (errno || *end || parsed < INT32_MIN || parsed > UINT32_MAX) return false;
  value = parsed;
  return true;
}

// Turns one line into an event, or records an error and returns nothing. Blank and comment lines
// yield events too, so an empty result means that an error was added to `errors`.
std::optional<Event> parseLine(int number, const std::string &raw,
                               std::vector<ScriptError> &errors) {
  std::vector<std::string> words;
  std::string error;
  auto fail = [&](const std::string &message) {
    errors.push_back({number, message});
    return std::nullopt;
  };
  if (!splitWords(raw, words, error)) return fail(error);
  if (words.empty()) {
    // Kept for the timeline: the script's own comments explain what comes next.
    size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string::npos) return Event{number, Kind::Blank, "", {}};
    std::string comment = raw.substr(first);
    comment.erase(comment.find_last_not_of(" \t\r") + 1);
    return Event{number, Kind::Comment, comment, {}};
  }

  const EventSpec *spec = nullptr;
  // The words in the table are distinct, so at most one row matches and the loop needs no early
  // exit.
  for (const EventSpec &candidate : kEvents) {
    if (words[0] == candidate.word) spec = &candidate;
  }
  if (!spec) {
    std::vector<std::string> names;
    for (const EventSpec &candidate : kEvents) names.push_back(candidate.word);
    std::string suggestion = closest(words[0], names);
    return fail("unknown event '" + words[0] + "'" +
                (suggestion.empty() ? "" : " (did you mean '" + suggestion + "'?)"));
  }
  Event event{number, spec->kind, "", {words.begin() + 1, words.end()}};
  // This text is for the timeline; run() works from `args`. Without a " #" in the line, find
  // returns npos and substr keeps all of it.
  std::string text = raw.substr(0, raw.find(" #"));
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t\r") + 1);
  event.text = text;
  const std::vector<std::string> &args = event.args;
  auto usage = [&]() { return fail("expected '" + std::string(spec->usage) + "'"); };
  // Reads args[0], so each case must check the number of arguments before calling it.
  auto takeString = [&]() { event.nullString = args[0] == kNull; };

  switch (spec->kind) {
    case Kind::Comment:
    case Kind::Blank:
      break;
    case Kind::Set:
      if (args.size() != 2) return usage();
      break;
    case Kind::Unset:
      if (args.size() != 1) return usage();
      break;
    case Kind::Init:
    case Kind::Deinit:
    case Kind::Dump:
      if (!args.empty()) return usage();
      break;
    // Without FLAGS, `number` stays 0 and the library gets a pointer to a zero word; (null) as
    // FLAGS makes run() pass a null pointer instead.
    case Kind::Start:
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
    case Kind::Resume:
    case Kind::Pause:
    case Kind::Stop:
      if (args.size() != 1) return usage();
      takeString();
      break;
    case Kind::ProcessStart:
      if (args.size() != 3 || (args[1] != "pid" && args[1] != "threads")) {
        // A spelling hint is offered only when the argument count is right, since otherwise the
        // whole form is the more useful answer.
        std::string hint = args.size() == 3 ? closest(args[1], {"pid", "threads"}) : "";
        if (!hint.empty())
          return fail("unknown word '" + args[1] + "' (did you mean '" + hint + "'?)");
        return usage();
      }
      takeString();
      event.spawn = args[1] == "threads";
      if (!parseInteger(args[2], event.number)) return fail("'" + args[2] + "' is not an integer");
      // The limit applies to spawned threads alone. A pid is checked for being an integer and
      // nothing more, so a script can name a process that does not exist.
      if (event.spawn && (event.number < 1 || event.number > kMaxThreads)) {
        return fail("threads must be between 1 and " + std::to_string(kMaxThreads));
      }
      break;
    case Kind::Scale: {
      if (args.size() != 2) return usage();
      takeString();
      static const std::vector<std::string> kTypes = {"window", "transition", "animator"};
      auto named = std::find(kTypes.begin(), kTypes.end(), args[1]);
      if (named != kTypes.end()) {
        // The position in kTypes is the type number: window 0, transition 1, animator 2. Other
        // integers pass unchecked through the branch below, so a script can ask the library for a
        // type such as 7.
        event.number = named - kTypes.begin();
      } else if (!parseInteger(args[1], event.number)) {
        std::string hint = closest(args[1], kTypes);
        return fail("unknown scale '" + args[1] + "'" +
                    (hint.empty() ? " (window, transition, animator or a number)"
                                  : " (did you mean '" + hint + "'?)"));
      }
      break;
    }
    case Kind::Network:
      // The two integers come together or not at all; when absent, both stay 0.
      if (args.size() != 1 && args.size() != 3) return usage();
      takeString();
      if (args.size() == 3 &&
          (!parseInteger(args[1], event.number) || !parseInteger(args[2], event.second))) {
        return fail("FIRST and SECOND must be integers");
      }
      break;
    case Kind::Daemon:
      if (args.size() != 1 || (args[0] != "up" && args[0] != "down")) {
        std::string hint = args.size() == 1 ? closest(args[0], {"up", "down"}) : "";
        if (!hint.empty())
          return fail("unknown word '" + args[0] + "' (did you mean '" + hint + "'?)");
        return usage();
      }
      event.up = args[0] == "up";
      break;
  }
  return event;
}

const char *stateName(uint32_t state) {
  switch (state) {
    case kAppStart:
      return "START";
    case kAppResume:
      return "RESUME";
    case kAppPause:
      return "PAUSE";
    case kAppStop:
      return "STOP";
    default:
      return "?";
  }
}

// Narrows to 32 bits before printing, so flags written as -1 and as 0xffffffff both show as
// 0xffffffff.
std::string hex(int64_t value) {
  char text[32];
  snprintf(text, sizeof text, "0x%" PRIx32, static_cast<uint32_t>(value));
  return text;
}

std::string formatFloat(float value) {
  char text[64];
  snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// A child process with `count` real threads, alive until the object goes. Threads that a
// runtime runs in every process (qemu-user has one) are not the script's: they are counted
// before the child makes its own, and left out of threads().
class SpawnedProcess {
 public:
  // Start-up is a three-step exchange over two pipes. The child writes "a" once it runs, the
  // parent records the threads already there and answers "g", then the child makes its threads and
  // writes "x". A failed step leaves pid_ at -1 or at 0 or below after stop(), with no child
  // running.
  explicit SpawnedProcess(int count) {
    int ready[2], go[2];
    if (pipe(ready) != 0) return;
    if (pipe(go) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    // Empties the stdio buffers first, so the child does not start with a copy of output still
    // waiting to be written.
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // Each side closes the pipe ends it does not use. Otherwise the child would hold a writer
      // for its own read end, and its read below could not see end of file if the parent went
      // away.
      close(ready[0]);
      close(go[1]);
      char byte;
      (void)!write(ready[1], "a", 1);
      if (read(go[0], &byte, 1) != 1) _exit(1);
      // Starts at 1 because the child's main thread counts as one: a count of 4 creates three
      // more.
      for (int i = 1; i < count; ++i) {
        pthread_t thread;
        pthread_create(
            &thread, nullptr,
            [](void *) -> void * {
              // pause() returns after a handled signal, so the loop is what keeps the thread
              // alive.
              for (;;) pause();
            },
            nullptr);
      }
      (void)!write(ready[1], "x", 1);
      // The child stays here until it is killed and so never runs any of the parent's code after
      // the fork.
      for (;;) pause();
    }
    // With the parent's copy of the write end closed, a child that dies early makes the reads
    // below return 0 instead of blocking.
    close(ready[1]);
    close(go[0]);
    char byte;
    if (pid_ > 0 && read(ready[0], &byte, 1) == 1) {
      for (int tid : tasks()) {
        // The main thread's id equals the process id. It is one of the `count` threads, so it must
        // not be left out with the runtime's.
        if (tid != pid_) runtime_.push_back(tid);
      }
      // Waiting for "x" means the child has finished its creation loop before the constructor
      // returns, so threads() does not catch it halfway.
      if (write(go[1], "g", 1) != 1 || read(ready[0], &byte, 1) != 1) stop();
    } else {
      stop();
    }
    close(go[1]);
    close(ready[0]);
  }
  ~SpawnedProcess() { stop(); }
  SpawnedProcess(const SpawnedProcess &) = delete;
  SpawnedProcess &operator=(const SpawnedProcess &) = delete;

  int pid() const { return pid_; }
  std::vector<int> threads() const {
    std::vector<int> tids;
    for (int tid : tasks()) {
      if (std::find(runtime_.begin(), runtime_.end(), tid) == runtime_.end()) tids.push_back(tid);
    }
    return tids;
  }

 private:
  // Reads the real /proc, not the device root, because the child is a process of the running
  // kernel. A folder that cannot be opened gives an empty list.
  std::vector<int> tasks() const {
    std::vector<int> tids;
    if (DIR *dir = opendir(("/proc/" + std::to_string(pid_) + "/task").c_str())) {
      while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') tids.push_back(atoi(entry->d_name));
      }
      closedir(dir);
    }
    std::sort(tids.begin(), tids.end());
    return tids;
  }

  // waitpid collects the killed child so that no zombie remains. Resetting pid_ makes a second
  // call do nothing, which matters when the constructor has already stopped the child and the
  // destructor runs later.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  int pid_ = -1;
  // Threads found before the child was told to create its own; threads() filters them out.
  std::vector<int> runtime_;
};

// Runs parsed events against the library and prints what each one caused. Effects arrive by
// several routes: log lines through the sink, performance-lock calls through the journal, daemon
// messages through the listener, and results that run() reads from the library call itself.
class Player {
 public:
  Player(Library &library, zangt::testing::DeviceRoot &root)
      : library_(library), root_(root), journal_(root.at("perf-journal")) {}

  void play(const std::vector<Event> &events) {
    gPlayer = this;
    // The lambda captures nothing and finds the object through gPlayer, so only one Player can
    // play at a time. Both are cleared at the end, so a later log line does not reach a Player
    // that is gone.
    gLogSink = [](const LogLine &line) { gPlayer->onLog(line); };
    // Starting as if a blank had just been printed keeps an empty line off the top of the
    // timeline.
    bool blank = true, comment = false;
    for (const Event &event : events) {
      if (event.kind == Kind::Blank || event.kind == Kind::Comment) {
        // A comment block reads as the heading of the events after it.
        bool isComment = event.kind == Kind::Comment;
        // Several blank lines shrink to one, and neighbouring comments stay together. A comment
        // straight after an event gets an empty line in front; one that follows a blank line does
        // not get a second.
        if (!blank && (!isComment || !comment)) printf("\n");
        if (isComment) printf("      %s\n", paint(Colour::Dim, event.text).c_str());
        blank = !isComment;
        comment = isComment;
        continue;
      }
      blank = comment = false;
      printf("%s\n", paint(Colour::Bold, lineNumber(event.line) + event.text).c_str());
      // detail() counts its lines here, which is how an event with no visible result is recognised
      // below.
      printed_ = 0;
      run(event);
      // Picks up effects that came after the last log line, which onLog had no occasion to print.
      flushEffects();
      if (printed_ == 0 && event.kind != Kind::Set && event.kind != Kind::Unset) {
        detail(Colour::Dim, "", "(nothing: no log line, no effect)");
      }
    }
    gLogSink = nullptr;
    gPlayer = nullptr;
  }

 private:
  static std::string lineNumber(int line) {
    char text[16];
    snprintf(text, sizeof text, "%4d  ", line);
    return text;
  }

  void detail(Colour colour, const std::string &tag, const std::string &text) {
    char column[16];
    // Padded before paint() sees it, so that anything paint() adds for colour does not count
    // towards the column width.
    snprintf(column, sizeof column, "%-6s ", tag.c_str());
    printf("      %s%s\n", paint(colour, column).c_str(),
           paint(colour == Colour::Dim ? Colour::None : colour, text).c_str());
    ++printed_;
  }

  void onLog(const LogLine &line) {
    // Effects that happened before this line was written come first.
    flushEffects();
    std::string text = std::string(priorityLetter(line.priority)) + " " + logText(line);
    // The usual tag is dropped to keep the timeline short; a line under another tag shows it.
    if (line.tag != "ANDR-PERF-LOGS") text = "[" + line.tag + "] " + text;
    detail(Colour::Dim, "log", text);
  }

  // Drains the journal and then the daemon, so within one flush the performance-lock calls print
  // before the messages, whatever order they happened in. Calling it before each log line and each
  // result is what keeps the timeline in sequence.
  void flushEffects() {
    // The group captures the second argument: "perf_lock_use_profile(7, -1) = 0" gives -1 and is
    // noted as a removal, while a second argument of 3 is noted as applying profile 3.
    static const std::regex profile(R"(perf_lock_use_profile\(-?\d+, (-?\d+)\) = -?\d+)");
    // The second number in the brackets is the request value: "perf_lock_acq(0, 0, [1, 5], 2) = 3"
    // is noted as value 5. A call that fits no pattern still prints, without a note.
    static const std::regex request(
        R"(perf_lock_acq\(-?\d+, -?\d+, \[(-?\d+), (-?\d+)\], \d+\) = -?\d+)");
    for (const std::string &call : journal_.take()) {
      std::smatch match;
      std::string note;
      if (call == "load") {
        note = "  (the performance-lock library was loaded)";
      } else if (call == "unload") {
        note = "  (the performance-lock library was unloaded)";
      } else if (std::regex_match(call, match, profile)) {
        note = match[1] == "-1" ? "  (remove the profile)"
                                : "  (apply profile " + match[1].str() + ")";
      } else if (std::regex_match(call, match, request)) {
        note = "  (network request value " + match[2].str() + ")";
      }
      detail(Colour::Magenta, "perf", call + note);
    }
    if (daemon_) {
      for (const zangt::testing::GamedMessage &message : daemon_->drain()) {
        uint32_t opcode = message.opcode();
        // The low four bits select the state name; the full opcode is printed beside it, so the
        // higher bits are not lost.
        detail(Colour::Cyan, "gamed",
               "opcode " + std::to_string(opcode) + " (" + stateName(opcode & 0xF) + ") name '" +
                   message.name() + "', " + std::to_string(message.bytes.size()) + " bytes");
      }
    }
  }

  // The pointer refers into event.args, so it is valid only while the event lives. play() borrows
  // its events from the caller for the whole run.
  const char *string(const Event &event) const {
    return event.nullString ? nullptr : event.args[0].c_str();
  }

  void run(const Event &event) {
    switch (event.kind) {
      case Kind::Comment:
      case Kind::Blank:
        return;
      case Kind::Set:
        setProperty(event.args[0], event.args[1]);
        return;
      case Kind::Unset:
        unsetProperty(event.args[0]);
        return;
      case Kind::Init:
        library_.init();
        return;
      case Kind::Deinit:
        library_.deinit();
        return;
      case Kind::Dump:
        library_.printWhiteListedApps();
        library_.printAnimScalesApps();
        return;
      case Kind::Start: {
        // A local copy for the library to change; event.number keeps the value from the script for
        // the comparison afterwards.
        int flags = static_cast<int>(event.number);
        library_.start(string(event), event.nullFlags ? nullptr : &flags);
        flushEffects();
        if (event.nullFlags) return;
        // Both sides are narrowed in the same way. Flags of 0x80000001 are 2147483649 in
        // event.number but negative as an int, so without the cast an untouched word would look
        // changed.
        if (flags == static_cast<int>(event.number)) {
          detail(Colour::Green, "flags", hex(flags) + " unchanged");
        } else {
          // The mask keeps bit 0 only if it is set now and was clear before: 0x10 -> 0x11 gets the
          // note, 0x11 -> 0x13 does not.
          detail(Colour::Green, "flags",
                 hex(event.number) + " -> " + hex(flags) +
                     ((flags & ~event.number & 1) ? " (bit 0 set: resolution override)" : ""));
        }
        return;
      }
      case Kind::Resume:
        library_.resume(string(event));
        return;
      case Kind::Pause:
        library_.pause(string(event));
        return;
      case Kind::Stop:
        library_.stop(string(event));
        return;
      case Kind::ProcessStart:
        processStart(event);
        return;
      case Kind::Scale: {
        // NAN stands for "untouched", which keeps a scale that was not written apart from one
        // written as -1 or 0.
        float scale = NAN;
        library_.animationScalesCheck(string(event), static_cast<int>(event.number), &scale);
        // Prints the calls and messages made during the check before the result line.
        flushEffects();
        if (isnan(scale)) {
          detail(Colour::Green, "scale", "not written: the host keeps its own value");
        } else if (scale == -1.0f) {
          detail(Colour::Green, "scale", "written -1: listed, but no catalog value for this scale");
        } else {
          detail(Colour::Green, "scale", "written " + formatFloat(scale));
        }
        return;
      }
      case Kind::Network: {
        int handle = library_.networkOptsCheck(static_cast<int>(event.number),
                                               static_cast<int>(event.second), string(event));
        flushEffects();
        detail(Colour::Green, "net", "returned lock handle " + std::to_string(handle));
        return;
      }
      case Kind::Daemon:
        if (event.up) {
          daemon_ = std::make_unique<zangt::testing::GamedListener>(root_.at("dev/socket/gamed"));
          detail(Colour::Yellow, "tool",
                 daemon_->listening()
                     ? "game daemon listening at dev/socket/gamed"
                     : "could not listen at dev/socket/gamed: " + std::string(strerror(errno)));
        } else {
          daemon_.reset();
          detail(Colour::Yellow, "tool", "game daemon gone: nothing listens at dev/socket/gamed");
        }
        return;
    }
  }

  // Settles on a process, lists its threads under the device root and watches their folders, then
  // calls the library and reports what reached each sched_group_id file. The watches must be in
  // place before the call, since inotify does not report earlier writes.
  void processStart(const Event &event) {
    int pid = static_cast<int>(event.number);
    std::unique_ptr<SpawnedProcess> child;
    std::vector<std::string> fakeDirs;
    // With proc a symbolic link, the root already shows another proc tree, so no entries are made
    // in it and none are removed from it at the end.
    bool realProc = std::filesystem::is_symlink(root_.at("proc"));
    if (event.spawn) {
      // `child` lives until this function returns, so the process and its threads exist throughout
      // the library call and the reading afterwards.
      child = std::make_unique<SpawnedProcess>(static_cast<int>(event.number));
      pid = child->pid();
      std::vector<int> tids = child->threads();
      std::string list;
      for (int tid : tids) list += " " + std::to_string(tid);
      detail(Colour::Yellow, "tool",
             "spawned process " + std::to_string(pid) + " with " + std::to_string(tids.size()) +
                 " threads:" + list);
      if (!realProc) {
        // The host kernel has no sched_group_id files: the device root mirrors the child's
        // task ids with empty ones, so the library's writes land somewhere they can be read.
        root_.addProcess(pid, tids);
        fakeDirs.push_back(root_.at("proc/" + std::to_string(pid)));
        for (int tid : tids) {
          // The main thread's id equals the pid, and that folder is already on the list.
          if (tid != pid) fakeDirs.push_back(root_.at("proc/" + std::to_string(tid)));
        }
      }
    }
    std::vector<std::string> tids;
    // Threads are listed from the device root rather than from `child`, so one path serves both a
    // spawned process and a pid named by the script.
    if (DIR *dir = opendir(root_.at("proc/" + std::to_string(pid) + "/task").c_str())) {
      while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') tids.push_back(entry->d_name);
      }
      closedir(dir);
    }
    // Compares as numbers: 99 comes before 100, which a plain string comparison would turn round.
    std::sort(tids.begin(), tids.end(), [](const std::string &a, const std::string &b) {
      return atoi(a.c_str()) < atoi(b.c_str());
    });
    // Non-blocking, so the read loop below ends when the queue is empty instead of waiting for
    // another write. If inotify is not available, the write counts are lost but the file contents
    // are still reported.
    int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::map<int, std::string> watches;
    for (const std::string &tid : tids) {
      // Watches the thread's folder rather than the file, so events carry the file's name and the
      // folder can be watched even if it has no sched_group_id.
      int wd = watcher >= 0 ? inotify_add_watch(watcher, root_.at("proc/" + tid).c_str(), IN_MODIFY)
                            : -1;
      if (wd >= 0) watches[wd] = tid;
    }

    library_.processStart(string(event), pid);
    flushEffects();

    std::map<std::string, int> writes;
    if (watcher >= 0) {
      alignas(inotify_event) char buffer[4096];
      // One read can return several events. Once the queue is drained, read gives -1 and the loop
      // stops.
      for (ssize_t length; (length = read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + length;) {
          auto *change = reinterpret_cast<inotify_event *>(at);
          // A zero `len` means the event carries no name, so it is tested before `name` is read.
          if (change->len && strcmp(change->name, "sched_group_id") == 0)
            ++writes[watches[change->wd]];
          // Records vary in size because the name follows the fixed part; `len` includes the
          // padding, so this lands on the next record.
          at += sizeof(inotify_event) + change->len;
        }
      }
      close(watcher);
    }
    if (tids.empty()) {
      detail(Colour::Green, "proc",
             "no proc/" + std::to_string(pid) + "/task under the device root: no thread to write");
    }
    bool anyFile = std::any_of(tids.begin(), tids.end(), [&](const std::string &tid) {
      return access(root_.at("proc/" + tid + "/sched_group_id").c_str(), F_OK) == 0;
    });
    if (!tids.empty() && !anyFile) {
      // A real kernel without the files: one line, not one per thread.
      detail(Colour::Green, "proc",
             "no thread of " + std::to_string(pid) + " has a sched_group_id file (" +
                 std::to_string(tids.size()) + " threads): every open failed, nothing written");
      tids.clear();
    }
    for (const std::string &tid : tids) {
      std::string file = "proc/" + tid + "/sched_group_id";
      std::ifstream in(root_.at(file));
      if (!in) {
        detail(Colour::Green, "proc", file + ": no such file, the open failed (nothing written)");
        continue;
      }
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // An empty file is reported as not written, which suits the empty files made for a spawned
      // process. Otherwise the content is shown, with a count if inotify saw writes.
      if (content.empty()) {
        detail(Colour::Green, "proc", file + ": not written");
      } else {
        // Asks count() first so that the lookup does not insert an entry for a thread without
        // writes.
        int count = writes.count(tid) ? writes[tid] : 0;
        detail(Colour::Green, "proc",
               file + " <- \"" + content + "\"" +
                   (count ? " (" + std::to_string(count) + (count == 1 ? " write)" : " writes)")
                          : ""));
      }
    }
    // Removed only after the files have been read, so that entries for this child do not remain
    // for later events.
    for (const std::string &dir : fakeDirs) std::filesystem::remove_all(dir);
  }

  static Player *gPlayer;
  Library &library_;
  zangt::testing::DeviceRoot &root_;
  zangt::testing::PerfJournal journal_;
  std::unique_ptr<zangt::testing::GamedListener> daemon_;
  // Lines printed by detail() since the current event's heading.
  size_t printed_ = 0;
};

Player *Player::gPlayer = nullptr;

}  // namespace

// Reads and checks the whole script before loading the library, so a mistake on the last line
// means that no event is played. Loading, copying the root and playing follow in that order.
int replay(int argc, char **argv) {
  std::string rootDir, script;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "--root" && i + 1 < argc) {
      rootDir = argv[++i];
    } else if (arg.rfind("--root=", 0) == 0) {
      rootDir = arg.substr(strlen("--root="));
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Needs more than one character, so a lone "-" is taken as a script name rather than an
      // option.
      fprintf(stderr, "zan-gt replay: unknown option '%s'\n%s", arg.c_str(), kHelp);
      return kExitFailure;
    } else if (script.empty()) {
      script = arg;
    } else {
      fprintf(stderr, "zan-gt replay: one script at a time ('%s' is extra)\n", arg.c_str());
      return kExitFailure;
    }
  }
  if (script.empty()) {
    fprintf(stderr, "zan-gt replay: no script given\n%s", kHelp);
    return kExitFailure;
  }
  std::ifstream in(script);
  if (!in) {
    fprintf(stderr, "%s: error: cannot read: %s\n", script.c_str(), strerror(errno));
    return kExitFailure;
  }
  std::vector<Event> events;
  std::vector<ScriptError> errors;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // The number goes up for every line, blank ones included, so that errors and the timeline
    // match the script as an editor shows it.
    if (std::optional<Event> event = parseLine(++number, line, errors)) events.push_back(*event);
  }
  // All errors are listed in one run, each as file:line, before giving up.
  for (const ScriptError &error : errors) {
    fprintf(stderr, "%s:%d: error: %s\n", script.c_str(), error.line, error.message.c_str());
  }
  if (!errors.empty()) return kExitFailure;
  if (!rootDir.empty() && !std::filesystem::is_directory(rootDir)) {
    fprintf(stderr, "zan-gt replay: --root %s is not a folder\n", rootDir.c_str());
    return kExitFailure;
  }

  // Declared outside the try block so that it outlives the device root and the player, which use
  // it or serve it while events run.
  Library library;
  if (!openLibrary(library)) return kExitFailure;
  try {
    zangt::testing::DeviceRoot root;
    if (!rootDir.empty()) {
      namespace fs = std::filesystem;
      // exists() follows links and is false for a dangling one, hence the second test. The root's
      // own proc goes first because a link cannot be copied over an entry that is already there.
      if (fs::exists(fs::path(rootDir) / "proc") || fs::is_symlink(fs::path(rootDir) / "proc")) {
        fs::remove_all(root.at("proc"));
      }
      // copy_symlinks keeps links as links: a proc that points elsewhere is copied as a pointer,
      // not walked file by file.
      fs::copy(rootDir, root.path(),
               fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                   fs::copy_options::overwrite_existing);
      // DIR need not contain this folder, yet `daemon up` places its socket in it. Nothing happens
      // if it exists already.
      fs::create_directories(root.at("dev/socket"));
    }
    // Set before the first event, so a `set` or `unset` in the script comes later and takes
    // precedence.
    setProperty("persist.debug.gtlogs_enable", "1");
    setProperty("ro.vendor.extension_library", kStubName);
    printf("%s\n",
           paint(Colour::Bold, "replay of " + script + " on " +
                                   (rootDir.empty() ? "an empty device root"
                                                    : "a copy of the device root " + rootDir))
               .c_str());
    printf("%s\n\n", paint(Colour::Yellow,
                           "tool: persist.debug.gtlogs_enable=1, ro.vendor.extension_library=" +
                               std::string(kStubName) + " (recording stub), no game daemon")
                         .c_str());
    // Created after the root it refers to, and therefore destroyed before it.
    Player player(library, root);
    player.play(events);
    fflush(stdout);
  } catch (const std::exception &e) {
    fprintf(stderr, "zan-gt replay: %s\n", e.what());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace zangt::tool
