/*
 * Does by hand the least work that each library path needs, so that the benchmarks have a time to
 * compare against. Most of the event floors go through one lookup, which copies and splits the
 * "package/activity/version" text and scans a catalog list in order. They read the lists the
 * library has loaded, so a catalog must be in place before they run. State that outlives a call,
 * such as a profile or request handle, belongs to the caller and is passed by reference. The
 * notice, thread walk and catalog load use system and libxml2 calls directly.
 */
#include "floors.h"

#include <dirent.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/properties.h"
#include "perf/network_opts.h"
#include "zan_gt.h"

namespace zangt::bench {
namespace {

// The pointers refer into the buffer given to split, so they are valid only while that buffer
// lives. Tokens fill from the left, and those beyond count stay null.
struct Tokens {
  const char *package = nullptr;
  const char *activity = nullptr;
  const char *version = nullptr;
  int count = 0;
};

// For "com.studio7.game7/com.studio7.game7.MainActivity/100007" the count is 3. strtok_r treats a
// run of slashes as one, so "a//b" gives package "a" and activity "b". Empty text gives count 0
// and a null package, and a fourth token is ignored.
Tokens split(const char *flattened, char (&copy)[1024]) {
  // Longer text is cut to 1023 characters, which leaves room for the terminator.
  size_t length = strnlen(flattened, sizeof copy - 1);
  memcpy(copy, flattened, length);
  copy[length] = '\0';
  Tokens tokens;
  char *position = nullptr;
  if ((tokens.package = strtok_r(copy, "/", &position))) ++tokens.count;
  // Testing the count first stops the splitting at the first missing token, so a later field is
  // never set without the earlier ones.
  if (tokens.count == 1 && (tokens.activity = strtok_r(nullptr, "/", &position))) ++tokens.count;
  if (tokens.count == 2 && (tokens.version = strtok_r(nullptr, "/", &position))) ++tokens.count;
  return tokens;
}

const char *text(const xmlChar *value) { return reinterpret_cast<const char *>(value); }

}  // namespace

// Borrows the list's storage without copying records, so the result must not be used after the
// list changes.
Records recordsOf(WhiteListId id) {
  const std::vector<GameInfo> &list = catalogList(id);
  return {list.data(), list.size()};
}

__attribute__((noinline)) bool floorLookup(const char *flattened, Records records, int required) {
  char copy[1024];
  Tokens tokens = split(flattened, copy);
  // With required at least 1 this also rules out a null package, which the strcmp below could not
  // take. The package of each record is likewise expected to be set.
  if (tokens.count < required) return false;
  for (size_t i = 0; i < records.count; ++i) {
    const GameInfo &record = records.data[i];
    if (strcmp(text(record.PackageName), tokens.package) != 0) continue;
    // A field is compared only when both the text and the record have it. A package-only text
    // therefore matches a record that also names an activity.
    if (tokens.activity && record.ActivityName &&
        strcmp(text(record.ActivityName), tokens.activity) != 0) {
      continue;
    }
    if (tokens.version && record.VersionCode &&
        strcmp(text(record.VersionCode), tokens.version) != 0) {
      continue;
    }
    return true;
  }
  return false;
}

__attribute__((noinline)) void floorStart(const char *flattened, int *flags,
                                          FloorProfile &profile) {
  // Comes before the property read, so the flag is set even when no profile number is configured.
  if (floorLookup(flattened, recordsOf(kResolutionOverrideApps), 3)) *flags |= 1;
  char value[PROPERTY_VALUE_MAX];
  if (property_get("sys.games.gt.prof", value, nullptr) < 1) return;
  int number = atoi(value);
  bool game = floorLookup(flattened, recordsOf(kGameTriggerApps), 3);
  // Only a change makes a call. With the property at 3, a listed start applies profile 3, a second
  // listed one does nothing, and the next unlisted one passes -1 and forgets the handle.
  if (!game && profile.inUse) {
    profile.useProfile(profile.handle, -1);
    profile.handle = 0;
    profile.inUse = false;
  } else if (game && !profile.inUse) {
    profile.handle = profile.useProfile(profile.handle, number);
    profile.inUse = true;
  }
}

__attribute__((noinline)) void floorAnimationScalesCheck(const char *flattened, int type,
                                                         float *scale) {
  // Requiring two tokens guarantees a non-null activity for the strcmp in the loop. For an
  // unlisted app the caller's scale is left untouched.
  if (!floorLookup(flattened, recordsOf(kAnimTriggerApps), 2)) return;
  char copy[1024];
  Tokens tokens = split(flattened, copy);
  // The field is chosen once, before the loop; any type other than 0 or 1 selects the animator
  // duration.
  xmlChar *AnimInfo::*field = type == 0   ? &AnimInfo::WindowAnimationScale
                              : type == 1 ? &AnimInfo::TransitionAnimationScale
                                          : &AnimInfo::AnimatorDurationScale;
  float result = -1.0f;
  // There is no early exit, so the last record with this activity and a value for the field
  // decides. If none has one, the result stays -1.
  for (const AnimInfo &record : animScalesApps()) {
    if (!record.ActivityName || strcmp(text(record.ActivityName), tokens.activity) != 0) continue;
    if (const xmlChar *value = record.*field) result = strtof(text(value), nullptr);
  }
  *scale = result;
}

__attribute__((noinline)) int floorNetworkOptsCheck(const char *flattened, PerfLockAcq acquire,
                                                    int &handle) {
  // A request goes out either way: its second number is 1 for an unlisted app and 0 for a listed
  // one.
  int request[2] = {kNetworkRequestCode, 1};
  if (floorLookup(flattened, recordsOf(kNetTriggerApps), 1)) request[1] = 0;
  handle = acquire(handle, kNetworkRequestDuration, request, 2);
  return handle;
}

__attribute__((noinline)) int floorNotice(const char *flattened, const sockaddr_un &address) {
  gamedet_msg msg;
  // The whole struct is sent, so clearing it first keeps stray stack bytes out and leaves the
  // clipped name terminated.
  memset(&msg, 0, sizeof msg);
  const char *slash = strchr(flattened, '/');
  // Without a slash the result is -1 and no socket is opened. A failed connect gives 0, otherwise
  // the result is that of send.
  if (!slash) return -1;
  size_t length = static_cast<size_t>(slash - flattened);
  memcpy(msg.name, flattened, length < sizeof msg.name ? length : sizeof msg.name - 1);
  msg.opcode = 0x10 | kAppStart;

  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  // Set before connect, so that a full listener queue makes the call fail at once instead of
  // waiting.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  int sent = 0;
  if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    sent = static_cast<int>(send(fd, &msg, sizeof msg, MSG_NOSIGNAL));
  }
  close(fd);
  return sent;
}

__attribute__((noinline)) int floorColocateWalk(const char *root, int pid) {
  char taskDir[1024];
  snprintf(taskDir, sizeof taskDir, "%s/proc/%d/task", root, pid);
  char value[16];
  size_t valueLength = static_cast<size_t>(snprintf(value, sizeof value, "%d", pid));
  // The thread paths share "<root>/proc/"; only the thread's name and the file name follow.
  char path[1024];
  size_t rootLength = strlen(root);
  // There is no bounds check: the root, "/proc/", the thread's name and the 16 bytes of the file
  // name with its terminator must fit in 1024.
  memcpy(path, root, rootLength);
  memcpy(path + rootLength, "/proc/", 6);
  char *name = path + rootLength + 6;

  // The second pass lists the directory afresh, so it can reach threads that started during the
  // first.
  for (int pass = 0; pass < 2; ++pass) {
    DIR *dir = opendir(taskDir);
    if (!dir) return -1;
    while (const dirent *entry = readdir(dir)) {
      const char *thread = entry->d_name;
      if (thread[0] == '.' && (!thread[1] || (thread[1] == '.' && !thread[2]))) continue;
      size_t length = strlen(thread);
      memcpy(name, thread, length);
      // sizeof counts the terminator, so nothing of a longer previous name is left behind.
      memcpy(name + length, "/sched_group_id", sizeof "/sched_group_id");
      int fd = open(path, O_WRONLY);
      // A thread can exit between the listing and the open, so a failure skips that thread and the
      // walk goes on.
      if (fd < 0) continue;
      (void)!write(fd, value, valueLength);
      close(fd);
    }
    closedir(dir);
  }
  return 0;
}

__attribute__((noinline)) void floorProcessStart(const char *flattened, int pid, const char *root) {
  char enabled[PROPERTY_VALUE_MAX];
  // An unset property counts as "1". Text that does not start with a number reads as 0 and turns
  // the walk off.
  property_get("sched.colocate.enable", enabled, "1");
  if (atoi(enabled) == 0) return;
  if (!floorLookup(flattened, recordsOf(kGameColocateApps), 1)) return;
  floorColocateWalk(root, pid);
}

__attribute__((noinline)) int floorCatalogLoad(const char *path) {
  // The position is used as the list id, so the order must follow WhiteListId.
  static const char *const kLists[] = {"ResolutionOverrideApps", "GameTriggerApps",
                                       "GameColocateApps", "AnimTriggerApps", "NetTriggerApps"};
  // The first three are read for every list, all six for the animation list, so the scales must
  // stay at the end.
  static const char *const kAttributes[] = {"PackageName",
                                            "ActivityName",
                                            "VersionCode",
                                            "WindowAnimationScale",
                                            "TransitionAnimationScale",
                                            "AnimatorDurationScale"};
  xmlDocPtr doc = xmlReadFile(
      path, "UTF-8",
      XML_PARSE_RECOVER | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return -1;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  int strings = 0;
  for (xmlNodePtr element = root ? root->children : nullptr; element; element = element->next) {
    if (element->type != XML_ELEMENT_NODE) continue;
    int id = 0;
    while (id < kWhiteListCount && xmlStrcmp(element->name, BAD_CAST kLists[id]) != 0) ++id;
    if (id == kWhiteListCount) continue;
    int attributes = id == kAnimTriggerApps ? 6 : 3;
    for (xmlNodePtr entry = element->children; entry; entry = entry->next) {
      if (xmlStrcmp(entry->name, BAD_CAST "AppAttributes") != 0) continue;
      for (int a = 0; a < attributes; ++a) {
        // xmlGetProp returns a fresh copy, or null for an absent attribute, so each value needs
        // its own xmlFree. A generated catalog with 40 entries per list gives 120 + 120 + 40 + 200
        // + 40 = 520 strings.
        if (xmlChar *value = xmlGetProp(entry, BAD_CAST kAttributes[a])) {
          ++strings;
          xmlFree(value);
        }
      }
    }
  }
  xmlFreeDoc(doc);
  return strings;
}

}  // namespace zangt::bench
