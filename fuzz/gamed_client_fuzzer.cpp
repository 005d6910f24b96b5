// The bytes become a sequence of foreground changes (state, flattened string) and raw
// messages for the game-daemon client, with no daemon listening.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "common/log.h"
#include "fuzz/fuzz_support.h"
#include "gamed/gamed_client.h"
#include "sim/log_capture.h"
#include "zan_gt.h"

using namespace zangt;

namespace {

// Both texts always end within their 128 bytes.
void checkTerminated(const GamedClient &client) {
  if (!memchr(client.mPreviousApp, 0, sizeof client.mPreviousApp) ||
      !memchr(client.mCurrentApp, 0, sizeof client.mCurrentApp)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::device();  // dev/socket/gamed does not exist: every connect fails
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Bytes bytes(data, size);
  setDebugLogEnabled(bytes.byte() & 1);
  GamedClient local;
  while (!bytes.empty()) {
    uint8_t op = bytes.byte();
    switch (op % 4) {
      case 0:
      case 1: {
        // Mostly the four states, sometimes any number.
        AppState state = op & 0x80 ? static_cast<AppState>(bytes.int32()) : (op >> 2) % 6;
        std::string text = bytes.text();
        GamedClient *client = op & 0x40 ? &local : takeGamedClient();
        client->NotifyFgAppChange(state, text.c_str());
        checkTerminated(*client);
        break;
      }
      case 2: {
        gamedet_msg msg;
        std::string raw = bytes.text();
        memset(&msg, 0, sizeof msg);
        memcpy(&msg, raw.data(), raw.size() < sizeof msg ? raw.size() : sizeof msg);
        if (local.game_client_send_cmd(msg) != 0) __builtin_trap();  // nobody to send to
        break;
      }
      case 3:
        destroyGamedClient();
        break;
    }
  }
  destroyGamedClient();
  sim::clearLog();
  return 0;
}
