// Every temporary device root a process makes is listed here from its creation to its removal,
// so that a signal can remove them all. Async-signal-safe where it says so: no allocation, no
// lock, fixed buffers only.
#pragma once

#include <signal.h>

namespace zangt::sim {

// The signals on which the listed roots are removed (the tool installs the handler): every one
// whose default action ends the process, core-dumping ones included, but the faults of the
// process's own code (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS), after which the list
// itself may be corrupt and a path in it anything. These are the standard ones; the real-time
// ones, SIGRTMIN to SIGRTMAX, are known only at run time and removalSignals() adds them.
constexpr int kStandardRemovalSignals[] = {
    SIGINT,    SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGABRT, SIGUSR1,
    SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Every removal signal: the standard ones and each real-time one.
sigset_t removalSignals();

// Holds the removal signals while it lives, so that none comes between a temporary's creation
// and its listing.
class RemovalSignalsHeld {
 public:
  RemovalSignalsHeld();
  ~RemovalSignalsHeld();
  RemovalSignalsHeld(const RemovalSignalsHeld &) = delete;
  RemovalSignalsHeld &operator=(const RemovalSignalsHeld &) = delete;

 private:
  sigset_t previous_;
};

// Removes `path` and everything under it, however deep, with descriptor-relative calls and
// constant memory; a symbolic link is removed, never followed. Needs one free descriptor, and
// while a root is listed one is kept for it. Returns whether `path` is gone; when it is not,
// says so on stderr with the reason. Async-signal-safe.
bool removeTreeAt(const char *path);

// Lists `path` (an absolute folder, or a file) as this process's temporary root; -1 when it cannot
// be kept (too long, or too many at once), and then it is only removed by its owner. While any
// is listed, a descriptor is kept open for the removal.
int listTemporaryRoot(const char *path);
void unlistTemporaryRoot(int slot);

// Removes every root this process listed and has not unlisted. Async-signal-safe: for signal
// handlers; a forked child's call removes nothing of its parent's.
void removeListedRoots();

}  // namespace zangt::sim
