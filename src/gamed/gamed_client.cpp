#include "gamed/gamed_client.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <new>

#include "common/device_path.h"
#include "common/log.h"

static_assert(sizeof(gamedet_msg) == 132, "the daemon reads 132-byte messages");
static_assert(offsetof(gamedet_msg, opcode) == 0, "opcode leads the message");
static_assert(offsetof(gamedet_msg, name) == 4, "name follows the opcode");
static_assert(sizeof(sockaddr_un) == 110, "the connect passes the whole 110-byte address");

using namespace zangt;

namespace {

constexpr size_t kAppNameSize = sizeof(GamedClient::mCurrentApp);

// The daemon's address; false when the path does not fit (host roots only).
bool daemonAddress(sockaddr_un &address) {
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  int length =
      snprintf(address.sun_path, sizeof address.sun_path, "%s%s", deviceRoot(), kGamedSocketPath);
  // snprintf returns the length of the uncut text, without the terminator, so a length equal to
  // the size of sun_path already means a cut path.
  return length >= 0 && static_cast<size_t>(length) < sizeof address.sun_path;
}

// strlcpy with the size n: the first n - 1 characters and a terminator.
void copyPackage(char *to, const char *package, size_t n) {
  memcpy(to, package, n - 1);
  to[n - 1] = '\0';
}

}  // namespace

GamedClient *GamedClient::mGamedClient = nullptr;

GamedClient::GamedClient() : mPreviousApp(), mCurrentApp() {}

GamedClient::~GamedClient() {}

int GamedClient::NotifyFgAppChange(AppState state, const char *flattened) {
  if (!flattened) return -1;
  gamedet_msg msg;
  memset(&msg, 0, sizeof msg);

  const char *slash = strchr(flattened, '/');
  if (!slash) {
    logAt(kLogDebug, "didn't find '/' in the app name");
    return -1;
  }
  size_t n = static_cast<size_t>(slash - flattened) + 1;
  if (n > kAppNameSize) {
    n = kAppNameSize;
    logAt(kLogDebug, "App name too big truncating it");
  }
  copyPackage(mCurrentApp, flattened, n);
  logAt(kLogDebug, "perf: Notif-FG-App-Change previous:%s and current:%s and state:%d",
        mPreviousApp, mCurrentApp, state);

  switch (state) {
    case kAppStart:
    case kAppResume:
      break;
    case kAppPause:
    case kAppStop:
      if (strncmp(mPreviousApp, mCurrentApp, n) != 0) {
        logAt(kLogDebug, kPreviousAppLog, mCurrentApp);
        return -1;
      }
      logAt(kLogDebug, "PAUSE or STOP received for the previous app : %s ,which is already started",
            mPreviousApp);
      break;
    default:
      logAt(kLogDebug, "Bad parameter to gamed_send %d", state);
      return -1;
  }

  memcpy(msg.name, mCurrentApp, n);
  msg.opcode = 0x10 | (state & 0xF);
  logAt(kLogDebug, "Client sending msg.name is %s and msg.opcode is: %d ", msg.name, msg.opcode);
  game_client_send_cmd(msg);
  copyPackage(mPreviousApp, flattened, n);
  return 0;
}

int GamedClient::game_client_send_cmd(gamedet_msg msg) {
  // A child the system process starts must not inherit the connection.
  int fd = socket(AF_UNIX, kGamedSocketType | SOCK_CLOEXEC, 0);
  if (fd < 0) logAt(kLogDebug, "game client socket creation Failed");
  // Replaced, not combined: the descriptor is new. Neither connect nor send may wait.
  fcntl(fd, F_SETFL, O_NONBLOCK);

  sockaddr_un address;
  int result = daemonAddress(address)
                   ? connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address)
                   : (errno = ENAMETOOLONG, -1);
  if (result == -1) {
    int error = errno;
    // strerror looks up a translated text: only pay for it when the line is written.
    if (debugLogEnabled()) {
      logAt(kLogDebug, kConnectFailedLog, error, strerror(error));
    }
    if (fd >= 0) close(fd);
    return 0;
  }
  // MSG_NOSIGNAL: a daemon gone before the send must give EPIPE, not kill the system process.
  ssize_t sent = send(fd, &msg, sizeof msg, MSG_NOSIGNAL);
  if (sent == -1) {
    int error = errno;
    if (debugLogEnabled()) {
      logAt(kLogDebug, kSendFailedLog, error, strerror(error));
    }
    close(fd);
    return 0;
  }
  close(fd);
  return static_cast<int>(sent);
}

namespace zangt {

GamedClient *takeGamedClient() {
  if (!GamedClient::mGamedClient) GamedClient::mGamedClient = new (std::nothrow) GamedClient();
  return GamedClient::mGamedClient;
}

void destroyGamedClient() {
  // Deleting null does nothing, so this also serves when no event ever created the client. The
  // reset matters because takeGamedClient tests the pointer.
  delete GamedClient::mGamedClient;
  GamedClient::mGamedClient = nullptr;
}

}  // namespace zangt
