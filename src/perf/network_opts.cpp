/*
 * Makes one performance-lock request per check, with value 0 when both numbers are zero and the
 * app is listed, otherwise 1.
 */
#include "perf/network_opts.h"
#include "perf/perf_lock.h"
#include "zan_gt.h"

using namespace zangt;

int activity_trigger_networkOptsCheck(int first, int second, const char *flattened) {
  int request[2] = {kNetworkRequestCode, 1};  // code, then the value
  if (first == 0 && second == 0 && flattened && isWhiteListed(flattened, kNetTriggerApps)) {
    request[1] = 0;
  }
  return perfAcquire(kNetworkRequestDuration, request, 2);
}
