/*
 * Sets the library up and tears it down. Init settles the debug switch first so that the later
 * steps can log, then loads the catalog, binds the performance library and reads the gamed mode
 * last. Deinit releases the performance library, then the catalog, then the daemon client if gamed
 * mode is on.
 */
#include "lifecycle/lifecycle.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "catalog/catalog.h"
#include "common/log.h"
#include "common/properties.h"
#include "gamed/gamed_client.h"
#include "perf/perf_lock.h"
#include "zan_gt.h"

namespace zangt {
namespace {

int32_t gGamedMode = 0;

bool debugLogRequested() {
  char value[PROPERTY_VALUE_MAX];
  if (property_get(kDebugLogProperty, value, nullptr) < 1) return false;
  return strncmp(value, "1", sizeof value) == 0 || strncasecmp(value, "true", sizeof value) == 0;
}

}  // namespace

int32_t gamedMode() { return gGamedMode; }

}  // namespace zangt

using namespace zangt;

void activity_trigger_init(void) {
  setDebugLogEnabled(false);
  gGamedMode = 0;
  setDebugLogEnabled(debugLogRequested());

  parseWhiteListedAppsXml();
  if (!perfLockFullyBound()) open_perf_lock();
  logAt(kLogDebug, "Game trigger library initialized successfully");

  char value[PROPERTY_VALUE_MAX];
  property_get(kGamedModeProperty, value, "0");
  // atoi gives 0 for text that does not start with a number, so "true" leaves gamed mode off.
  gGamedMode = atoi(value);
  logAt(kLogDebug, "Enable the gameD flag = %d", gGamedMode);
}

void activity_trigger_deinit(void) {
  logAt(kLogDebug, "%s: Profile Removed\n", "void activity_trigger_deinit()");
  releasePerfLock();
  freeWhiteListedApps();
  if (gGamedMode != 0) destroyGamedClient();
}
