/*
 * Runs the library inside a simulated device and gathers what it leaves behind: log lines,
 * performance calls and daemon messages. The log sink is one global function pointer, so
 * listenings form a chain in which the innermost receives each line. The journal and the daemon
 * exist only once asked for, and taking from either before that gives an empty result.
 */
#include "probe/device_session.h"

#include <errno.h>
#include <string.h>

#include "probe/host_scales.h"
#include "probe/scale_types.h"

namespace zangt::tool {
namespace {

LogListening *gListening = nullptr;  // the innermost listening, which gets every line

}  // namespace

LogListening::LogListening(std::function<void(const LogLine &)> listener)
    : listener_(std::move(listener)), outer_(gListening) {
  gListening = this;
  sim::gLogSink = forward;
}

LogListening::~LogListening() {
  // Correct only when listenings end in the reverse order of their start; the sink is cleared with
  // the outermost.
  gListening = outer_;
  sim::gLogSink = outer_ ? forward : nullptr;
}

void LogListening::forward(const LogLine &line) { gListening->listener_(line); }

DeviceSession::DeviceSession(Library &library) : library_(library) {}

// Members go in reverse order of declaration, so the listening, the daemon and the journal end
// before the device root.
DeviceSession::~DeviceSession() = default;

void DeviceSession::writeFile(const std::string &relative, const std::string &content) const {
  root_.writeFile(relative, content);
}

void DeviceSession::linkRealProc() const { root_.linkRealProc(); }

void DeviceSession::dumpLists() {
  library_.printWhiteListedApps();
  library_.printAnimScalesApps();
}

float DeviceSession::scale(const char *flattened, int type) {
  // Filled in beforehand so that a call which writes nothing can be told from one that answers.
  float value = untouchedScale();
  library_.animationScalesCheck(flattened, type, &value);
  return value;
}

bool DeviceSession::scales(const char *flattened, float (&scales)[schema::kScaleTypeCount]) {
  return askHostScales(library_, flattened, scales);
}

void DeviceSession::listenToLog(std::function<void(const LogLine &)> listener) {
  // The old listening ends first, so that the new one remembers the outer listening and not the
  // one it replaces.
  listening_.reset();
  listening_.emplace(std::move(listener));
}

void DeviceSession::recordPerfCalls() { journal_.emplace(root_.at("perf-journal")); }

std::vector<PerfCall> DeviceSession::takePerfCalls() {
  return journal_ ? journal_->take() : std::vector<PerfCall>();
}

bool DeviceSession::daemonUp(std::string &error) {
  daemon_ = std::make_unique<sim::GamedListener>(root_.gamedSocketPath());
  // `error` is written only on failure, and errno must be read before another call changes it.
  if (!daemon_->listening()) error = strerror(errno);
  return daemon_->listening();
}

std::vector<GamedMessage> DeviceSession::takeDaemonMessages() {
  return daemon_ ? daemon_->drain() : std::vector<GamedMessage>();
}

}  // namespace zangt::tool
