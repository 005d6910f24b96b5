// GamedClient: which foreground changes reach the daemon, the bytes of each message, and a
// transport that never blocks or kills the system process whatever state the daemon is in.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.h"
#include "common/properties.h"
#include "gamed/gamed_client.h"
#include "sim/device_root.h"
#include "sim/gamed_listener.h"
#include "sim/log_capture.h"
#include "zan_gt.h"

using zangt::sim::clearLog;
using zangt::sim::DeviceRoot;
using zangt::sim::GamedListener;
using zangt::sim::GamedMessage;
using zangt::sim::loggedTexts;

namespace {

// Gives an empty string when nothing was logged, so a comparison with an expected line fails
// instead of reading the back of an empty vector.
std::string lastLine() {
  std::vector<std::string> texts = loggedTexts();
  return texts.empty() ? std::string() : texts.back();
}

// Builds the expected line from an errno constant with the same strerror text, so a row only names
// the error: ENOENT, which is 2, gives "errno=2 (No such file or directory)".
std::string connectFailure(int error) {
  return "Failed in connect to socket: errno=" + std::to_string(error) + " (" + strerror(error) +
         ")";
}

// Matches a whole line at any position. It serves for lines that are not the last of a call, such
// as the truncation notice, which is followed by the line about sending.
bool logged(const std::string &text) {
  for (const std::string &line : loggedTexts()) {
    if (line == text) return true;
  }
  return false;
}

// What the daemon must receive: the opcode in host order, the name, zeros to byte 132.
std::string wireBytes(uint32_t opcode, const std::string &name) {
  // The 132 bytes are 4 for the opcode and 128 for the name. A name of 127 bytes ends at byte 130
  // and leaves byte 131 as its terminator; a name of more than 128 would be copied past the end of
  // the string.
  std::string bytes(132, '\0');
  memcpy(&bytes[0], &opcode, sizeof opcode);
  memcpy(&bytes[4], name.data(), name.size());
  return bytes;
}

// Most tests build their own GamedClient on the stack and call it directly, so what it remembers
// ends with the test or the row. The singleton comes into play only through the activity_trigger
// calls.
class gamed_client : public ::testing::Test {
 protected:
  void SetUp() override {
    clearLog();
    zangt::setDebugLogEnabled(true);
  }
  void TearDown() override {
    // Removes a singleton that a test left behind. Deinit with gamed mode off keeps it, so without
    // this call its remembered package would carry over into the next test.
    zangt::destroyGamedClient();
    zangt::setDebugLogEnabled(false);
    clearLog();
  }
  std::string socketPath() const { return root.gamedSocketPath(); }

  // Destroyed after the test body has returned, so it outlives every listener and client that a
  // test declares.
  DeviceRoot root;
};

TEST_F(gamed_client, NotifyFgAppChange_WireBytes) {
  GamedListener daemon(socketPath());
  ASSERT_TRUE(daemon.listening());
  GamedClient client;
  // A long name first, so that a message not cleared in full would carry its tail.
  std::string longName(127, 'x');
  // The package is what stands before the '/', here 127 characters, which together with the
  // terminator fill the 128-byte name field.
  ASSERT_EQ(0, client.NotifyFgAppChange(kAppStart, (longName + "/Main").c_str()));
  ASSERT_EQ(0, client.NotifyFgAppChange(kAppResume, "com.game/Main/7"));

  std::vector<GamedMessage> messages = daemon.drain();
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ(wireBytes(17, longName), messages[0].bytes);
  // Compares all 132 bytes. "com.game" takes bytes 4 to 11, so an 'x' left over from the first
  // message would show up in bytes 12 to 130, which a check of the name alone would miss.
  EXPECT_EQ(wireBytes(18, "com.game"), messages[1].bytes);
  EXPECT_EQ(18u, messages[1].opcode());
  EXPECT_EQ("com.game", messages[1].name());
}

// The first event finds an empty previous package because the client is new. The second finds
// com.p on both sides, so the PAUSE passes the package check and logs one line more before it is
// sent. State 3 goes out as opcode 19, as state 1 goes out as 17: the opcode is the state plus 16.
TEST_F(gamed_client, NotifyFgAppChange_LogsEachStepInOrder) {
  GamedListener daemon(socketPath());
  GamedClient client;
  ASSERT_EQ(0, client.NotifyFgAppChange(kAppStart, "com.p/Main/1"));
  ASSERT_EQ(0, client.NotifyFgAppChange(kAppPause, "com.p/Main/1"));
  EXPECT_EQ((std::vector<std::string>{
                "perf: Notif-FG-App-Change previous: and current:com.p and state:1",
                "Client sending msg.name is com.p and msg.opcode is: 17 ",
                "perf: Notif-FG-App-Change previous:com.p and current:com.p and state:3",
                "PAUSE or STOP received for the previous app : com.p ,which is already started",
                "Client sending msg.name is com.p and msg.opcode is: 19 ",
            }),
            loggedTexts());
  for (const auto &line : zangt::sim::capturedLog()) {
    EXPECT_EQ(ANDROID_LOG_DEBUG, line.priority);
    EXPECT_EQ("ANDR-PERF-LOGS", line.tag);
  }
}

TEST_F(gamed_client, GameClientSendCmd_SendsTheMessageAsGiven) {
  GamedListener daemon(socketPath());
  GamedClient client;
  gamedet_msg msg;
  // Fills every byte, the last one of the name included, so the name has no terminator. The
  // message arrives unchanged only if the struct is sent as raw bytes and not copied as a string.
  memset(&msg, 0xA5, sizeof msg);
  // On success the result is the number of bytes sent, the full size of the message.
  // NotifyFgAppChange differs here: it returns 0 for an event it accepted.
  EXPECT_EQ(132, client.game_client_send_cmd(msg));
  std::vector<GamedMessage> messages = daemon.drain();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&msg), sizeof msg), messages[0].bytes);
  // A direct send that succeeds logs nothing; the "Client sending" line belongs to
  // NotifyFgAppChange.
  EXPECT_TRUE(loggedTexts().empty());
}

TEST_F(gamed_client, NotifyFgAppChange_PackageLength) {
  // The rows stand on both sides of the limit: 127 characters still fit with their terminator, and
  // 128 is the first length to be cut.
  struct Row {
    size_t length;
    bool truncated;
  };
  const std::vector<Row> rows = {
      {.length = 126, .truncated = false},
      {.length = 127, .truncated = false},
      {.length = 128, .truncated = true},
      {.length = 300, .truncated = true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE("package of " + std::to_string(row.length));
    GamedListener daemon(socketPath());
    GamedClient client;
    // logged() searches everything captured so far, so without this the truncation line of the 128
    // row would also satisfy the row of 300.
    clearLog();
    std::string package;
    // The letters cycle, so a package that is cut at the wrong place or copied with an offset
    // differs from the expected text, which a run of one repeated letter could hide.
    for (size_t i = 0; i < row.length; ++i) package += static_cast<char>('a' + i % 26);
    // For the row of 126 this is the whole package, since substr stops at the end of the string.
    std::string kept = package.substr(0, 127);

    ASSERT_EQ(0, client.NotifyFgAppChange(kAppStart, (package + "/Main/1").c_str()));
    EXPECT_EQ(row.truncated, logged("App name too big truncating it"));
    EXPECT_EQ(kept, client.mCurrentApp);
    EXPECT_EQ(kept, client.mPreviousApp);
    std::vector<GamedMessage> messages = daemon.drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(wireBytes(17, kept), messages[0].bytes);
  }
}

// The cut to 127 characters comes before the comparison with the previous package. The 'A', 'B'
// and "CDEF" after the common part are dropped, so the PAUSE and the STOP count as events of the
// started package, and the activity after the '/' plays no part.
TEST_F(gamed_client, NotifyFgAppChange_LongPackagesAgreeingIn127AreOnePackage) {
  GamedListener daemon(socketPath());
  GamedClient client;
  std::string common(127, 'g');
  ASSERT_EQ(0, client.NotifyFgAppChange(kAppStart, (common + "A/Main").c_str()));
  EXPECT_EQ(0, client.NotifyFgAppChange(kAppPause, (common + "B/Main").c_str()));
  EXPECT_EQ(0, client.NotifyFgAppChange(kAppStop, (common + "CDEF/Other").c_str()));
  // One character earlier is another package.
  std::string other = common.substr(0, 126) + "h";
  // This package differs in its 127th character, the last one kept, so the STOP is refused. It
  // must leave no fourth message behind, which the count below checks.
  EXPECT_EQ(-1, client.NotifyFgAppChange(kAppStop, (other + "A/Main").c_str()));
  EXPECT_EQ("PAUSE or STOP received for the previous app : " + other + " , just return",
            lastLine());

  std::vector<GamedMessage> messages = daemon.drain();
  ASSERT_EQ(3u, messages.size());
  EXPECT_EQ(wireBytes(17, common), messages[0].bytes);
  EXPECT_EQ(wireBytes(19, common), messages[1].bytes);
  EXPECT_EQ(wireBytes(20, common), messages[2].bytes);
}

// One client through a whole run of events: what is sent, and what it remembers.
TEST_F(gamed_client, NotifyFgAppChange_Sequence) {
  // The fields previous and current hold what the client remembers after the step. Current follows
  // every string in which a '/' was found, even if the event is then refused; previous moves only
  // when a message is sent. The refused PAUSE of com.q therefore leaves previous at com.p and
  // current at com.q.
  struct Step {
    AppState state;
    const char *flattened;
    int result;
    uint32_t opcode;  // 0: nothing reaches the daemon
    const char *name;
    const char *previous;
    const char *current;
    std::string lastLog;
  };
  // clang-format off
  const std::vector<Step> steps = {
      {.state = 1, .flattened = "com.p/Main/1", .result = 0, .opcode = 17, .name = "com.p",
       .previous = "com.p", .current = "com.p",
       .lastLog = "Client sending msg.name is com.p and msg.opcode is: 17 "},
      {.state = 3, .flattened = "com.p/Main/1", .result = 0, .opcode = 19, .name = "com.p",
       .previous = "com.p", .current = "com.p",
       .lastLog = "Client sending msg.name is com.p and msg.opcode is: 19 "},
      {.state = 3, .flattened = "com.q/Other", .result = -1, .opcode = 0, .name = "",
       .previous = "com.p", .current = "com.q",
       .lastLog = "PAUSE or STOP received for the previous app : com.q , just return"},
      {.state = 4, .flattened = "com.p/Main/1", .result = 0, .opcode = 20, .name = "com.p",
       .previous = "com.p", .current = "com.p",
       .lastLog = "Client sending msg.name is com.p and msg.opcode is: 20 "},
      {.state = 2, .flattened = "com.q/Other", .result = 0, .opcode = 18, .name = "com.q",
       .previous = "com.q", .current = "com.q",
       .lastLog = "Client sending msg.name is com.q and msg.opcode is: 18 "},
      {.state = 4, .flattened = "com.p/Main", .result = -1, .opcode = 0, .name = "",
       .previous = "com.q", .current = "com.p",
       .lastLog = "PAUSE or STOP received for the previous app : com.p , just return"},
      {.state = 0, .flattened = "com.q/Other", .result = -1, .opcode = 0, .name = "",
       .previous = "com.q", .current = "com.q", .lastLog = "Bad parameter to gamed_send 0"},
      {.state = 5, .flattened = "com.r/Other", .result = -1, .opcode = 0, .name = "",
       .previous = "com.q", .current = "com.r", .lastLog = "Bad parameter to gamed_send 5"},
      // The low four bits name START, but the state itself is no state.
      {.state = 17, .flattened = "com.q/Other", .result = -1, .opcode = 0, .name = "",
       .previous = "com.q", .current = "com.q", .lastLog = "Bad parameter to gamed_send 17"},
      {.state = 1, .flattened = "com.s", .result = -1, .opcode = 0, .name = "",
       .previous = "com.q", .current = "com.q", .lastLog = "didn't find '/' in the app name"},
      {.state = 1, .flattened = "/Main/1", .result = 0, .opcode = 17, .name = "",
       .previous = "", .current = "",
       .lastLog = "Client sending msg.name is  and msg.opcode is: 17 "},
      {.state = 4, .flattened = "/Other", .result = 0, .opcode = 20, .name = "",
       .previous = "", .current = "",
       .lastLog = "Client sending msg.name is  and msg.opcode is: 20 "},
      {.state = 2, .flattened = "com.s/", .result = 0, .opcode = 18, .name = "com.s",
       .previous = "com.s", .current = "com.s",
       .lastLog = "Client sending msg.name is com.s and msg.opcode is: 18 "},
  };
  // clang-format on
  GamedListener daemon(socketPath());
  ASSERT_TRUE(daemon.listening());
  GamedClient client;
  // The steps share one client, so their order matters. The STOP of com.p at index 3 is accepted
  // only because the refused PAUSE of com.q before it did not replace com.p as the previous
  // package.
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step &step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": state " + std::to_string(step.state) + " '" +
                 step.flattened + "'");
    clearLog();
    EXPECT_EQ(step.result, client.NotifyFgAppChange(step.state, step.flattened));
    // Emptied after each step, so a message can only come from the step being checked.
    std::vector<GamedMessage> messages = daemon.drain();
    if (step.opcode == 0) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(1u, messages.size());
      EXPECT_EQ(wireBytes(step.opcode, step.name), messages[0].bytes);
    }
    EXPECT_STREQ(step.previous, client.mPreviousApp);
    EXPECT_STREQ(step.current, client.mCurrentApp);
    EXPECT_EQ(step.lastLog, lastLine());
  }
}

// A new client remembers the empty package, so only PAUSE and STOP of it go through.
TEST_F(gamed_client, NotifyFgAppChange_NewClient) {
  struct Row {
    AppState state;
    const char *flattened;
    int result;
    uint32_t opcode;
    std::string lastLog;
  };
  // clang-format off
  const std::vector<Row> rows = {
      {.state = 3, .flattened = "/Main", .result = 0, .opcode = 19,
       .lastLog = "Client sending msg.name is  and msg.opcode is: 19 "},
      {.state = 4, .flattened = "/", .result = 0, .opcode = 20,
       .lastLog = "Client sending msg.name is  and msg.opcode is: 20 "},
      {.state = 3, .flattened = "com.p/Main", .result = -1, .opcode = 0,
       .lastLog = "PAUSE or STOP received for the previous app : com.p , just return"},
      {.state = 0, .flattened = "com.p/Main", .result = -1, .opcode = 0,
       .lastLog = "Bad parameter to gamed_send 0"},
      {.state = 5, .flattened = "/Main", .result = -1, .opcode = 0,
       .lastLog = "Bad parameter to gamed_send 5"},
  };
  // clang-format on
  GamedListener daemon(socketPath());
  for (const Row &row : rows) {
    SCOPED_TRACE(std::to_string(row.state) + " '" + row.flattened + "'");
    // A fresh client for each row, so no row depends on what an earlier one sent.
    GamedClient client;
    clearLog();
    EXPECT_EQ(row.result, client.NotifyFgAppChange(row.state, row.flattened));
    std::vector<GamedMessage> messages = daemon.drain();
    if (row.opcode == 0) {
      EXPECT_TRUE(messages.empty());
      // A refused event does not become the previous package. The row with state 5 shows that the
      // state is checked as well: its empty package equals the remembered one, and it is refused
      // all the same.
      EXPECT_STREQ("", client.mPreviousApp);
    } else {
      ASSERT_EQ(1u, messages.size());
      EXPECT_EQ(wireBytes(row.opcode, ""), messages[0].bytes);
    }
    EXPECT_EQ(row.lastLog, lastLine());
  }
}

TEST_F(gamed_client, NotifyFgAppChange_NullStringChangesNothing) {
  GamedListener daemon(socketPath());
  GamedClient client;
  ASSERT_EQ(0, client.NotifyFgAppChange(kAppStart, "com.p/Main"));
  // Leaves previous at com.p and current at com.q. With two different values, a null call that
  // cleared either one or copied one to the other would be noticed.
  ASSERT_EQ(-1, client.NotifyFgAppChange(kAppPause, "com.q/Main"));  // refused: current moves
  daemon.drain();
  clearLog();
  // Null is turned away before the state is looked at: even 0 and 5, which otherwise log "Bad
  // parameter", return -1 without a line.
  for (AppState state : {0u, 1u, 2u, 3u, 4u, 5u}) {
    EXPECT_EQ(-1, client.NotifyFgAppChange(state, nullptr));
  }
  EXPECT_TRUE(loggedTexts().empty());
  EXPECT_TRUE(daemon.drain().empty());
  EXPECT_STREQ("com.p", client.mPreviousApp);
  EXPECT_STREQ("com.q", client.mCurrentApp);
}

// Whatever stands at the socket path, the call returns 0 and the package counts as sent.
TEST_F(gamed_client, NotifyFgAppChange_DaemonUnreachable) {
  enum class AtPath { Nothing, DeadSocket, StreamListener };
  struct Row {
    const char *what;
    AtPath atPath;
    int error;
  };
  const std::vector<Row> rows = {
      {.what = "no socket file", .atPath = AtPath::Nothing, .error = ENOENT},
      {.what = "socket of a dead daemon", .atPath = AtPath::DeadSocket, .error = ECONNREFUSED},
      {.what = "stream listener", .atPath = AtPath::StreamListener, .error = EPROTOTYPE},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // bind fails if a file already stands at the path, so the socket file left by the dead-daemon
    // row has to go before the stream listener can take its place.
    unlink(socketPath().c_str());
    std::unique_ptr<GamedListener> listener;
    if (row.atPath == AtPath::StreamListener) {
      listener = std::make_unique<GamedListener>(socketPath(), 4, SOCK_STREAM);
      ASSERT_TRUE(listener->listening());
    }
    if (row.atPath == AtPath::DeadSocket) {
      // Bound and closed without unlinking: the file stays, nobody listens behind it.
      int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      strcpy(address.sun_path, socketPath().c_str());
      ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address));
      close(fd);
      // Confirms that the file outlived the close. Without it the connect would fail with ENOENT
      // and the row would only repeat the first one.
      struct stat st;
      ASSERT_EQ(0, stat(socketPath().c_str(), &st));
    }
    GamedClient client;
    clearLog();
    // The 0 says that the event was accepted, not that it arrived. The direct call further down
    // also returns 0, but there it means that no bytes were sent, where a delivered message gives
    // 132.
    EXPECT_EQ(0, client.NotifyFgAppChange(kAppStart, "com.p/Main"));
    EXPECT_EQ(connectFailure(row.error), lastLine());
    EXPECT_STREQ("com.p", client.mPreviousApp);
    gamedet_msg msg{};
    EXPECT_EQ(0, client.game_client_send_cmd(msg));
    if (listener) {
      EXPECT_TRUE(listener->drain().empty());
    }
  }
}

// The daemon is alive but never accepts: the calls fail at the connect instead of waiting.
TEST_F(gamed_client, NotifyFgAppChange_BacklogFullNeverBlocks) {
  // Even with a backlog of 0 the kernel may queue a connection before it refuses the next, so the
  // test allows for up to two that get through.
  GamedListener daemon(socketPath(), 0);
  ASSERT_TRUE(daemon.listening());
  GamedClient client;
  const int calls = 6;
  int refused = 0;
  for (int i = 0; i < calls; ++i) {
    clearLog();
    // Alternates START and PAUSE of one package, so each call passes the package check and gets as
    // far as the connect. A PAUSE of another package would be refused earlier and prove nothing
    // about blocking.
    EXPECT_EQ(0, client.NotifyFgAppChange(i % 2 ? kAppPause : kAppStart, "com.p/Main"));
    if (lastLine() == connectFailure(EAGAIN)) ++refused;
  }
  EXPECT_EQ(connectFailure(EAGAIN), lastLine());
  // The queue holds at most a connection or two; every later call was refused at once.
  EXPECT_GE(refused, calls - 2);
  EXPECT_STREQ("com.p", client.mPreviousApp);
  // No more messages may arrive than calls that were not refused: with 5 of the 6 refused, at most
  // one.
  EXPECT_LE(daemon.drain().size(), static_cast<size_t>(calls - refused));
}

// Runs `body` in a child whose descriptor table is full and hands back what it wrote.
std::string inChildWithoutDescriptors(const std::function<std::string()> &body) {
  int output[2];
  if (pipe(output) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(output[0]);
    rlimit limit{64, 64};
    setrlimit(RLIMIT_NOFILE, &limit);
    // Each dup takes one more descriptor until the limit of 64 is reached. errno has to be read
    // straight after the loop: only EMFILE shows that the table is full and not that dup failed
    // for another reason.
    while (dup(output[1]) >= 0) {
    }
    std::string text = errno == EMFILE ? body() : "descriptor table not filled";
    (void)!write(output[1], text.data(), text.size());
    // Ends the child without running exit handlers or the destructors of the objects it shares by
    // copy with the parent's test. It also closes all duplicates of the pipe's write end, which
    // lets the parent see the end of the data.
    _exit(0);
  }
  // The parent has to give up its own write end, or the read loop below would never see the end of
  // the data and would wait forever.
  close(output[1]);
  std::string text;
  char buffer[512];
  // Reads to the end before waiting for the child. The other way round, a report larger than the
  // pipe's buffer would block the child in write while the parent waited for its exit.
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child that crashed or was killed changes the text, so the caller's comparison fails even if
  // the report itself was complete.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "\nchild failed";
  return text;
}

TEST_F(gamed_client, GameClientSendCmd_SocketNotCreated) {
  GamedListener daemon(socketPath());
  ASSERT_TRUE(daemon.listening());
  std::string report = inChildWithoutDescriptors([] {
    GamedClient client;
    // The child starts with a copy of the parent's captured log, which must not end up in the
    // report.
    clearLog();
    // Plain strings only: with no descriptor left, the sanitizers' checks of polymorphic
    // objects (streams) cannot run.
    std::string out = std::to_string(client.NotifyFgAppChange(kAppStart, "com.p/Main"));
    out += std::string("\n") + client.mPreviousApp;
    gamedet_msg msg{};
    out += "\n" + std::to_string(client.game_client_send_cmd(msg));
    for (const std::string &line : loggedTexts()) out += "\n" + line;
    return out;
  });
  // One failed send logs two lines: the socket call fails, and the connect is still tried on -1,
  // which gives EBADF. The pair appears twice in the report, once for the START and once for the
  // direct send.
  const std::string fail = "game client socket creation Failed\n" + connectFailure(EBADF);
  EXPECT_EQ(
      "0\ncom.p\n0\n"
      "perf: Notif-FG-App-Change previous: and current:com.p and state:1\n"
      "Client sending msg.name is com.p and msg.opcode is: 17 \n" +
          fail + "\n" + fail,
      report);
  EXPECT_TRUE(daemon.drain().empty());
}

// Host builds put the socket under ZAN_GT_ROOT; a path past sun_path must not be cut short.
TEST_F(gamed_client, GameClientSendCmd_SocketPathLength) {
  const std::string suffix = "/dev/socket/gamed";
  // With the 108 bytes of sun_path on Linux and the 17 characters of the suffix, the longest root
  // is 108 - 1 - 17 = 90. The full path then has 107 characters and the terminator takes the last
  // byte.
  const size_t longestRoot = sizeof(sockaddr_un::sun_path) - 1 - suffix.size();
  // The two extra bytes are a '/' and at least one character for the directory made below.
  if (root.path().size() + 2 > longestRoot) GTEST_SKIP() << "temporary directory path too long";
  struct Row {
    size_t rootLength;
    bool fits;
  };
  const std::vector<Row> rows = {
      {.rootLength = longestRoot, .fits = true},
      {.rootLength = longestRoot + 1, .fits = false},
      {.rootLength = 400, .fits = false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE("root of " + std::to_string(row.rootLength) + " bytes");
    // Pads the root to the exact length of the row with a single directory name. For a temporary
    // root of 20 characters and a row of 90, that is 90 - 20 - 1 = 69 times 'r'.
    std::string relative(row.rootLength - root.path().size() - 1, 'r');
    std::string deviceRoot = root.at(relative);
    ASSERT_EQ(row.rootLength, deviceRoot.size());
    std::unique_ptr<GamedListener> daemon;
    // A file name may have at most 255 bytes on the usual Linux file systems, so the directory of
    // the 400 row cannot be created. That row runs without a listener and checks only the client.
    if (relative.size() < 250) {
      // bind creates the socket file but not the directories above it, so these have to exist
      // first.
      root.writeFile(relative + "/dev/socket/placeholder", "");
      daemon = std::make_unique<GamedListener>(deviceRoot + suffix);
      // The listener is bound by the same limit on sun_path, so one byte over the longest root it
      // cannot listen either.
      EXPECT_EQ(row.fits, daemon->listening());
    }
    setenv("ZAN_GT_ROOT", deviceRoot.c_str(), 1);
    GamedClient client;
    clearLog();
    gamedet_msg msg{};
    EXPECT_EQ(row.fits ? 132 : 0, client.game_client_send_cmd(msg));
    EXPECT_EQ(0, client.NotifyFgAppChange(kAppStart, "com.p/Main"));
    EXPECT_STREQ("com.p", client.mPreviousApp);
    if (row.fits) {
      EXPECT_EQ("Client sending msg.name is com.p and msg.opcode is: 17 ", lastLine());
      ASSERT_TRUE(daemon);
      // Two messages, the empty one sent directly and the START after it.
      EXPECT_EQ(2u, daemon->drain().size());
    } else {
      // The error must be ENAMETOOLONG. A path cut to fit would give ENOENT instead, or reach
      // whatever socket stood at the shorter path.
      EXPECT_EQ(connectFailure(ENAMETOOLONG), lastLine());
    }
    daemon.reset();
    // Points the library back at the fixture's own root, so neither the next row nor the teardown
    // works with the padded one.
    setenv("ZAN_GT_ROOT", root.path().c_str(), 1);
  }
}

// Deinit and the singleton, through the entry points with real settings.
class gamed_client_lifecycle : public gamed_client {
 protected:
  // The properties are set before init, the same order in which the tests below change a setting
  // and then call init again.
  void SetUp() override {
    gamed_client::SetUp();
    property_set(zangt::kDebugLogProperty, "1");
    property_set(zangt::kGamedModeProperty, "1");
    activity_trigger_init();
  }
  void TearDown() override {
    property_set(zangt::kDebugLogProperty, "");
    property_set(zangt::kGamedModeProperty, "");
    // Runs init again with the properties cleared, so that gamed mode does not stay on for later
    // tests. The deinit after it no longer destroys the singleton, which is left to the base
    // TearDown.
    activity_trigger_init();
    activity_trigger_deinit();
    gamed_client::TearDown();
  }
};

TEST_F(gamed_client_lifecycle, Deinit_GamedModeDestroysSingleton) {
  GamedListener daemon(socketPath());
  int flags = 0;
  activity_trigger_start("com.p/Main", &flags);
  ASSERT_NE(nullptr, GamedClient::mGamedClient);
  EXPECT_STREQ("com.p", GamedClient::mGamedClient->mPreviousApp);

  activity_trigger_deinit();
  EXPECT_EQ(nullptr, GamedClient::mGamedClient);

  // The next event gets a new client, which has sent nothing yet.
  clearLog();
  // The old client would have sent this PAUSE, since com.p was its previous package. The new one
  // remembers an empty package and refuses it, so only the START with opcode 17 is found in the
  // queue below.
  activity_trigger_pause("com.p/Main");
  ASSERT_NE(nullptr, GamedClient::mGamedClient);
  EXPECT_STREQ("", GamedClient::mGamedClient->mPreviousApp);
  EXPECT_EQ("PAUSE or STOP received for the previous app : com.p , just return", lastLine());

  std::vector<GamedMessage> messages = daemon.drain();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(17u, messages[0].opcode());

  // The first call destroys the client that the PAUSE created; the second finds none and must cope
  // with the null pointer.
  activity_trigger_deinit();
  activity_trigger_deinit();
  EXPECT_EQ(nullptr, GamedClient::mGamedClient);
}

TEST_F(gamed_client_lifecycle, Deinit_AfterReinitWithGamedOffKeepsSingleton) {
  activity_trigger_resume("com.p/Main");
  // Kept for comparison after deinit: the same address together with the remembered com.p shows
  // that the client was left alone, not destroyed and replaced.
  GamedClient *client = GamedClient::mGamedClient;
  ASSERT_NE(nullptr, client);

  property_set(zangt::kGamedModeProperty, "0");
  activity_trigger_init();
  activity_trigger_deinit();
  EXPECT_EQ(client, GamedClient::mGamedClient);
  EXPECT_STREQ("com.p", client->mPreviousApp);
}

}  // namespace
