// libzan-gt: the activity trigger library that the activity-managing system process loads.
//
// The system process calls the C entry points on activity and process events; the C++
// internals below are exported too, for tools and tests that look into the catalog and the
// daemon client.
//
// Threads: the library takes no locks and starts no threads; what may overlap follows from what
// each call writes, said at each one below. The lookups ("may overlap") only read the lists and
// the debug-log switch and keep their copy of the string on the calling thread's stack, so they
// may run on several threads at once, with each other only. Every other call ("kept apart")
// writes state that some other call reads: the system process makes it on one thread at a
// time, never while a lookup runs (it does so by its own calling order, as the events come).
#pragma once

#include <stdint.h>

#define ZAN_GT_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Reads the settings, loads the catalog and binds the performance-lock library. Kept apart:
// writes the debug-log switch, the gamed-mode setting, the lists and the binding.
ZAN_GT_EXPORT void activity_trigger_init(void);
// Removes a profile in force, unbinds the performance-lock library and releases the catalog.
// Kept apart: writes the lock handle and the profile-in-use mark, the binding, the lists and,
// in gamed mode, destroys the daemon client.
ZAN_GT_EXPORT void activity_trigger_deinit(void);

// An activity came to the foreground. Sets bit 0 of *flags when it is listed for resolution
// override; never clears a bit. Both arguments may be null. Kept apart, as are resume, pause
// and stop: in profile mode start and resume write the lock handle and the profile-in-use mark
// (pause and stop write nothing); in gamed mode each writes the daemon client, made on first
// use, and its previous and current package.
ZAN_GT_EXPORT void activity_trigger_start(const char *flattened, int *flags);
ZAN_GT_EXPORT void activity_trigger_resume(const char *flattened);
ZAN_GT_EXPORT void activity_trigger_pause(const char *flattened);
ZAN_GT_EXPORT void activity_trigger_stop(const char *flattened);

// A new application process: groups the threads of a listed game for the scheduler. Kept
// apart: it writes no state of the library, only each thread's sched_group_id under /proc, but
// no test holds it beside a lookup.
ZAN_GT_EXPORT void activity_trigger_process_start(const char *flattened, int pid);

// Writes the scale of `type` (0 window, 1 transition, 2 animator duration) into *scale when
// the activity is listed in AnimTriggerApps; otherwise leaves *scale as it was. May overlap:
// a lookup, writing only *scale.
ZAN_GT_EXPORT void activity_trigger_animationScalesCheck(const char *flattened, int type,
                                                         float *scale);

// Sends one network optimisation request while the performance-lock library is bound: value 0
// when both integers are 0 and the package is listed in NetTriggerApps, else 1. Returns the
// lock handle as it stands afterwards. Kept apart: writes the lock handle.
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
// Kept apart: writes the lists (a refused file leaves them as they were).
ZAN_GT_EXPORT int parseWhiteListedAppsXml();
// Is the activity named by the flattened string listed in `list`? May overlap: a lookup.
ZAN_GT_EXPORT bool isWhiteListed(const char *flattened, WhiteListId list);
// The scale of `type` for the string's activity, or -1.0 when no record supplies one. May
// overlap: a lookup.
ZAN_GT_EXPORT float getAnimScaleValue(const char *flattened, int type);
// The list's name, static text; "Null" for an id that names no list. May overlap: a lookup.
ZAN_GT_EXPORT const char *getWhiteListName(WhiteListId id);
// Dump the five lists, and the animation scales, to the log (debug logging only). Kept apart:
// they write nothing, but no test holds them beside a lookup.
ZAN_GT_EXPORT void printWhiteListedApps();
ZAN_GT_EXPORT void printAnimScalesApps();

// Bind and unbind the performance-lock library named by ro.vendor.extension_library. Kept
// apart: write the binding, and open resets the lock handle.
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

// Reports foreground changes to the game-detection daemon at /dev/socket/gamed. Kept apart, as
// the events that reach it: NotifyFgAppChange writes the singleton's previous and current
// package; a send writes no state.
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
