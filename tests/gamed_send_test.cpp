// The client's send, seen from inside: this program defines send() itself, so every call the
// client makes lands here and can fail the way a departing daemon makes it fail.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.h"
#include "gamed/gamed_client.h"
#include "sim/device_root.h"
#include "sim/gamed_listener.h"
#include "sim/log_capture.h"
#include "zan_gt.h"

using zangt::sim::clearLog;
using zangt::sim::DeviceRoot;
using zangt::sim::GamedListener;
using zangt::sim::loggedTexts;

namespace {

// Records each send() made in this process in gSendCalls, then lets gSendAction decide the result,
// or the system call when no action is set. A test installs its action, drives a GamedClient, and
// compares the recorded calls with the log and the client's state. Both globals outlive a test, so
// the fixture resets them in SetUp, before the test body runs.
struct SendCall {
  int fd;
  std::string bytes;
  int flags;
  // Sampled during the call, because the client has closed the descriptor by the time a test looks
  // at the record.
  bool nonBlocking;
};

std::vector<SendCall> gSendCalls;
// What the next send does; unset: the real send.
std::function<ssize_t(int, const void *, size_t, int)> gSendAction;

// Enters the kernel directly: calling send() from here would land in the replacement below and
// recurse. sendto with a null address and length 0 behaves as send.
ssize_t realSend(int fd, const void *buffer, size_t length, int flags) {
  return syscall(SYS_sendto, fd, buffer, length, flags, nullptr, 0);
}

}  // namespace

extern "C" ssize_t send(int fd, const void *buffer, size_t length, int flags) {
  int status = fcntl(fd, F_GETFL);
  // Recorded before the action runs, so a failing send leaves an entry too. The bytes are copied
  // because the buffer belongs to the caller.
  gSendCalls.push_back({fd, std::string(static_cast<const char *>(buffer), length), flags,
                        status >= 0 && (status & O_NONBLOCK) != 0});
  return gSendAction ? gSendAction(fd, buffer, length, flags) : realSend(fd, buffer, length, flags);
}

namespace {

// Reliable only until something opens a new descriptor, which may reuse the number.
bool closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

class gamed_send : public ::testing::Test {
 protected:
  void SetUp() override {
    clearLog();
    gSendCalls.clear();
    gSendAction = nullptr;
    zangt::setDebugLogEnabled(true);
  }
  void TearDown() override {
    // The action may refer to locals of the finished test body, so it must not stay callable.
    gSendAction = nullptr;
    zangt::setDebugLogEnabled(false);
    clearLog();
  }

  DeviceRoot root;
  // Built from root's path, so it has to be declared after root.
  GamedListener daemon{root.gamedSocketPath()};
};

TEST_F(gamed_send, GameClientSendCmd_DaemonGoneBeforeSend) {
  ASSERT_TRUE(daemon.listening());
  // The daemon takes the connection and drops it before the message is sent.
  gSendAction = [this](int fd, const void *buffer, size_t length, int flags) {
    // Runs after the client has connected and before any byte is written: the drain finds no
    // message, and the real send then meets a closed peer and gets EPIPE.
    EXPECT_TRUE(daemon.drain().empty());
    return realSend(fd, buffer, length, flags);
  };
  GamedClient client;
  EXPECT_EQ(0, client.NotifyFgAppChange(kAppStart, "com.p/Main"));
  // Without MSG_NOSIGNAL a kernel that raises SIGPIPE here would have ended the process.
  EXPECT_EQ("Failed in send game cmd: errno=32 (Broken pipe)", loggedTexts().back());
  // The part before the slash is kept even though the send failed.
  EXPECT_STREQ("com.p", client.mPreviousApp);
  ASSERT_EQ(1u, gSendCalls.size());
  EXPECT_NE(0, gSendCalls[0].flags & MSG_NOSIGNAL);
  EXPECT_TRUE(closed(gSendCalls[0].fd));
}

TEST_F(gamed_send, GameClientSendCmd_Outcomes) {
  struct Row {
    const char *what;
    ssize_t sent;
    int error;
    int result;
    std::string failure;  // "" when no send failure is logged
  };
  const std::vector<Row> rows = {
      {.what = "broken pipe",
       .sent = -1,
       .error = EPIPE,
       .result = 0,
       .failure = "Failed in send game cmd: errno=32 (Broken pipe)"},
      {.what = "full queue",
       .sent = -1,
       .error = EAGAIN,
       .result = 0,
       .failure = "Failed in send game cmd: errno=11 (Resource temporarily unavailable)"},
      {.what = "whole message", .sent = 132, .error = 0, .result = 132, .failure = ""},
      {.what = "short send", .sent = 60, .error = 0, .result = 60, .failure = ""},
  };
  ASSERT_TRUE(daemon.listening());
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    gSendCalls.clear();
    gSendAction = [&row](int, const void *, size_t, int) {
      // Set on every row; a row that succeeds carries 0.
      errno = row.error;
      return row.sent;
    };
    GamedClient client;
    gamedet_msg msg{};
    msg.opcode = 0x13;
    strcpy(msg.name, "com.p");
    // Cleared once the client is built, so only lines from the send are compared.
    clearLog();
    // A send result of -1 comes back as 0, while a short count such as 60 is passed on unchanged.
    EXPECT_EQ(row.result, client.game_client_send_cmd(msg));
    EXPECT_EQ(
        row.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.failure},
        loggedTexts());

    // NotifyFgAppChange returns 0 and remembers the package whatever the send did.
    EXPECT_EQ(0, client.NotifyFgAppChange(kAppStart, "com.q/Main"));
    EXPECT_STREQ("com.q", client.mPreviousApp);

    // One call from game_client_send_cmd and one from NotifyFgAppChange: neither the full queue
    // nor the 60-byte send is followed by a second attempt.
    ASSERT_EQ(2u, gSendCalls.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&msg), sizeof msg), gSendCalls[0].bytes);
    for (const SendCall &call : gSendCalls) {
      EXPECT_EQ(132u, call.bytes.size());
      EXPECT_NE(0, call.flags & MSG_NOSIGNAL);
      EXPECT_TRUE(call.nonBlocking);
      EXPECT_TRUE(closed(call.fd));
    }
    daemon.drain();
  }
}

TEST_F(gamed_send, GameClientSendCmd_NoSendAfterFailedConnect) {
  // The listener is still open, but its path is gone, so connect fails with ENOENT.
  unlink(root.gamedSocketPath().c_str());
  GamedClient client;
  EXPECT_EQ(0, client.NotifyFgAppChange(kAppStart, "com.p/Main"));
  EXPECT_TRUE(gSendCalls.empty());
  EXPECT_EQ("Failed in connect to socket: errno=2 (No such file or directory)",
            loggedTexts().back());
}

}  // namespace
