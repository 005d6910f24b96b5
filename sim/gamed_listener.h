// A stand-in for the game-detection daemon: listens at a socket path and hands over each
// message it received. Nothing runs in the background: drain() accepts what is pending, so a
// test calls the library first and drains afterwards.
#pragma once

#include <stdint.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace zangt::sim {

struct GamedMessage {
  std::string bytes;  // exactly what one recv gave
  uint32_t opcode() const;
  std::string name() const;  // up to the first NUL
};

class GamedListener {
 public:
  // Binds `socketPath` (an old socket file there is replaced) and listens with `backlog`.
  explicit GamedListener(const std::string &socketPath, int backlog = 64,
                         int type = SOCK_SEQPACKET);
  ~GamedListener();
  GamedListener(const GamedListener &) = delete;
  GamedListener &operator=(const GamedListener &) = delete;

  bool listening() const { return fd_ >= 0; }
  // Accepts every pending connection and reads one message from each, in arrival order.
  std::vector<GamedMessage> drain();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace zangt::sim
