// The game-daemon notice, with no daemon at the socket path and with a listener there.
#include <string.h>
#include <sys/un.h>

#include <memory>
#include <string>

#include "floors.h"
#include "harness.h"
#include "sim/gamed_listener.h"
#include "zan_gt.h"

namespace zangt::bench {
namespace {

// Each pair of batches queues at most twice this many connections before the drain.
constexpr int kMaxBatch = 24;
constexpr int kBacklog = 64;

void notice(benchmark::State &state, bool listening, bool logging) {
  Device device("<AppCatalog/>", logging);
  std::string socketPath = device.root().at("dev/socket/gamed");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) {
    state.SkipWithError("socket path too long");
    return;
  }
  memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

  std::unique_ptr<zangt::sim::GamedListener> listener;
  if (listening) {
    listener = std::make_unique<zangt::sim::GamedListener>(socketPath, kBacklog);
    if (!listener->listening()) {
      state.SkipWithError("no listener");
      return;
    }
  }
  std::string flattened = appFlattened(7, 3);
  const char *text = flattened.c_str();
  GamedClient client;
  size_t received = 0, libraryCalls = 0, floorCalls = 0;
  compare(
      state, {.target = logging ? 0 : 1.1, .maxBatch = kMaxBatch},
      [&] {
        benchmark::DoNotOptimize(text);
        libraryCalls += client.NotifyFgAppChange(kAppStart, text) == 0;
      },
      [&] {
        benchmark::DoNotOptimize(text);
        floorCalls += floorNotice(text, address) >= 0;
      },
      [&] {
        if (listener) received += listener->drain().size();
      });
  // With a listener every call must have got through, or the batches outran the backlog.
  if (listening && received != libraryCalls + floorCalls) state.SkipWithError("messages lost");
  state.counters["messages"] = static_cast<double>(received);
}

}  // namespace

void registerGamedBenchmarks() {
  for (bool logging : {false, true}) {
    for (bool listening : {false, true}) {
      std::string name = std::string("NotifyFgAppChange/") +
                         (listening ? "listener" : "no_daemon") + (logging ? "/log" : "");
      benchmark::RegisterBenchmark(name.c_str(), notice, listening, logging)->UseManualTime();
    }
  }
}

}  // namespace zangt::bench
