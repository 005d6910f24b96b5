#include "probe/root_removal.h"

#include <signal.h>

namespace zangt::tool {
namespace {

// Every signal listed is held while this runs, so the removal runs once; the raised one
// is delivered, with its default action, as the handler returns.
void removeAndRaise(int signal) {
  sim::removeListedRoots();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void removeRootsOnSignals() {
  struct sigaction action = {};
  action.sa_handler = removeAndRaise;
  action.sa_mask = sim::removalSignals();
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&action.sa_mask, signal) != 1) continue;
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int listForRemoval(const char *path) { return sim::listTemporaryRoot(path); }

void unlistForRemoval(int slot) { sim::unlistTemporaryRoot(slot); }

}  // namespace zangt::tool
