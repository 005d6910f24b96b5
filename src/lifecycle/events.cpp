/*
 * Handles the four activity events in one of two modes. With a nonzero gamedMode they go to the
 * daemon client. Otherwise a start consults the catalog, marks the caller's flags and applies or
 * removes a performance profile, a resume runs as a start, and a pause or stop does nothing.
 */
#include <stdlib.h>

#include "common/log.h"
#include "common/properties.h"
#include "gamed/gamed_client.h"
#include "lifecycle/lifecycle.h"
#include "perf/perf_lock.h"
#include "zan_gt.h"

using namespace zangt;

namespace {

void notifyDaemon(AppState state, const char *flattened) {
  // The client takes the package from the string, so a null never reaches it.
  if (!flattened) {
    logAt(kLogDebug, "App flattened string or flags are NULL");
    return;
  }
  if (GamedClient *client = takeGamedClient()) client->NotifyFgAppChange(state, flattened);
}

}  // namespace

void activity_trigger_start(const char *flattened, int *flags) {
  logAt(kLogDebug, "Game trigger starting '%s'", flattened ? flattened : "<null>");
  if (!flattened || !flags) {
    logAt(kLogDebug, "App flattened string or flags are NULL");
    return;
  }
  if (gamedMode() != 0) {
    logAt(kLogDebug, "perf:calling NotifyFgAppChange");
    notifyDaemon(kAppStart, flattened);
    return;
  }

  // Only bit 0 is touched, and only to set it; the caller's other flags stay as they are.
  if (isWhiteListed(flattened, kResolutionOverrideApps)) *flags |= 1;

  char value[PROPERTY_VALUE_MAX];
  // With a null default an unset property has length 0, so a result below 1 means there is no
  // profile number.
  if (property_get(kGameProfileProperty, value, nullptr) < 1) {
    logAt(kLogDebug, "Profile Property for Profile Number to use is NOT set, Doing Nothing");
    return;
  }
  int32_t profile = atoi(value);
  logAt(kLogDebug, "Profile Property set for Profile Number to %d", profile);

  bool listedGame = isWhiteListed(flattened, kGameTriggerApps);
  if (!perfProfileCallable()) return;
  // The profile changes only on a transition: a second listed game started while one is in use
  // applies nothing new, and an unlisted start with none in use removes nothing.
  if (!listedGame && perfProfileInUse()) {
    logAt(kLogDebug, "Game trigger NOT found and profile is in use for '%s'", flattened);
    perfRemoveProfile();
    logAt(kLogDebug, "Profile Removed\n");
  } else if (listedGame && !perfProfileInUse()) {
    perfApplyProfile(profile);
    logAt(kLogDebug, "profile not in use. Profile Applied for %s\n", flattened);
  }
}

void activity_trigger_resume(const char *flattened) {
  if (gamedMode() != 0) {
    notifyDaemon(kAppResume, flattened);
    return;
  }
  // A start with null flags returns early, so a resume passes a scratch variable and drops what is
  // written there.
  int scratch = 0;
  activity_trigger_start(flattened, &scratch);
}

void activity_trigger_pause(const char *flattened) {
  if (gamedMode() != 0) notifyDaemon(kAppPause, flattened);
}

void activity_trigger_stop(const char *flattened) {
  if (gamedMode() != 0) notifyDaemon(kAppStop, flattened);
}
