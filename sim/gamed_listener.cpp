/*
 * Queues messages in a Unix socket's backlog until drain() accepts the connections and reads each
 * once. Setup that fails at any step leaves fd_ at -1. drain() then returns nothing, and the
 * destructor leaves the path alone.
 */
#include "sim/gamed_listener.h"

#include <fcntl.h>
#include <string.h>
#include <sys/un.h>
#include <unistd.h>

namespace zangt::sim {

uint32_t GamedMessage::opcode() const {
  uint32_t value = 0;
  // Fewer than four bytes fill only the front of the zeroed value, in host byte order.
  memcpy(&value, bytes.data(), bytes.size() < sizeof value ? bytes.size() : sizeof value);
  return value;
}

std::string GamedMessage::name() const {
  if (bytes.size() <= 4) return "";
  return std::string(bytes.c_str() + 4, strnlen(bytes.c_str() + 4, bytes.size() - 4));
}

GamedListener::GamedListener(const std::string &socketPath, int backlog, int type)
    : path_(socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return;
  memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // bind refuses a path that already exists.
  unlink(socketPath.c_str());
  fd_ = socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd_, backlog) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

GamedListener::~GamedListener() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
}

std::vector<GamedMessage> GamedListener::drain() {
  std::vector<GamedMessage> messages;
  if (fd_ < 0) return messages;
  for (;;) {
    // The listener is non-blocking, so an empty queue makes accept4 fail and ends the loop.
    int connection = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) break;
    char buffer[1024];
    ssize_t length = recv(connection, buffer, sizeof buffer, 0);
    // A zero-length read still gives an empty message; a failed one gives none.
    if (length >= 0) messages.push_back({std::string(buffer, static_cast<size_t>(length))});
    close(connection);
  }
  return messages;
}

}  // namespace zangt::sim
