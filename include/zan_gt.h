// libzan-gt: the activity trigger library that the activity-managing system process loads.
//
// The host calls the C entry points on activity and process events; the C++ internals below
// are exported too, for tools and tests that look into the catalog and the daemon client.
// Calls must not overlap: the library takes no locks and relies on the host's calling order.
#pragma once

#include <stdint.h>

#define ZAN_GT_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Reads the settings, loads the catalog and binds the performance-lock library.
ZAN_GT_EXPORT void activity_trigger_init(void);
// Removes a profile in force, unbinds the performance-lock library and releases the catalog.
ZAN_GT_EXPORT void activity_trigger_deinit(void);

// An activity came to the foreground. Sets bit 0 of *flags when it is listed for resolution
// override; never clears a bit. Both arguments may be null.
ZAN_GT_EXPORT void activity_trigger_start(const char *flattened, int *flags);
ZAN_GT_EXPORT void activity_trigger_resume(const char *flattened);
ZAN_GT_EXPORT void activity_trigger_pause(const char *flattened);
ZAN_GT_EXPORT void activity_trigger_stop(const char *flattened);

// A new application process: groups the threads of a listed game for the scheduler.
ZAN_GT_EXPORT void activity_trigger_process_start(const char *flattened, int pid);

// Writes the scale of `type` (0 window, 1 transition, 2 animator duration) into *scale when
// the activity is listed in AnimTriggerApps; otherwise leaves *scale as it was.
ZAN_GT_EXPORT void activity_trigger_animationScalesCheck(const char *flattened, int type,
                                                         float *scale);

// Sends one network optimisation request while the performance-lock library is bound: value 0
// when both integers are 0 and the package is listed in NetTriggerApps, else 1. Returns the
// lock handle as it stands afterwards.
ZAN_GT_EXPORT int activity_trigger_networkOptsCheck(int first, int second, const char *flattened);

#ifdef __cplusplus
}  // extern "C"

// Identifier of a catalog list.
typedef int32_t WhiteListId;
enum : WhiteListId {
  kResolutionOverrideApps = 0,
  kGameTriggerApps = 1,
  kGameColocateApps = 2,
  kAnimTriggerApps = 3,
  kNetTriggerApps = 4,
  kWhiteListCount = 5,
};

// Loads /system/etc/whitelistedapps.xml into the lists: 0 when the file was accepted, else -1.
ZAN_GT_EXPORT int parseWhiteListedAppsXml();
// Is the activity named by the flattened string listed in `list`?
ZAN_GT_EXPORT bool isWhiteListed(const char *flattened, WhiteListId list);
// The scale of `type` for the string's activity, or -1.0 when no record supplies one.
ZAN_GT_EXPORT float getAnimScaleValue(const char *flattened, int type);
// The list's name, static text; "Null" for an id that names no list.
ZAN_GT_EXPORT const char *getWhiteListName(WhiteListId id);
// Dump the five lists, and the animation scales, to the log (debug logging only).
ZAN_GT_EXPORT void printWhiteListedApps();
ZAN_GT_EXPORT void printAnimScalesApps();

// Bind and unbind the performance-lock library named by ro.vendor.extension_library.
ZAN_GT_EXPORT void open_perf_lock();
ZAN_GT_EXPORT void close_perf_lock();

// Foreground state reported to the game-detection daemon.
typedef uint32_t AppState;
enum : AppState {
  kAppStart = 1,
  kAppResume = 2,
  kAppPause = 3,
  kAppStop = 4,
};

// One message to the game-detection daemon, always sent whole.
struct gamedet_msg {
  uint32_t opcode;  // 0x10 | state
  char name[128];   // the package, NUL-terminated; zero after the terminator
};

// Reports foreground changes to the game-detection daemon at /dev/socket/gamed.
class ZAN_GT_EXPORT GamedClient {
 public:
  GamedClient();
  ~GamedClient();

  // 0 when a message was handed to the transport, -1 when none was.
  int NotifyFgAppChange(AppState state, const char *flattened);
  // One connection, one send: the bytes sent, or 0 on failure. Never blocks.
  int game_client_send_cmd(gamedet_msg msg);

  static GamedClient *mGamedClient;

  char mPreviousApp[128];  // package of the last message sent
  char mCurrentApp[128];   // package of the event being handled
};

#endif  // __cplusplus
