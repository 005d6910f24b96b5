/* Stand-in for the device's performance-lock library, built in three shapes: with both
 * functions, with perf_lock_use_profile only, and with neither. Every call is appended to the
 * journal file named by ZAN_PERF_STUB_JOURNAL, so a test or a tool sees the exact sequence even
 * after the library was unloaded. The n-th call since load returns ZAN_PERF_STUB_BASE + n
 * (base 1000 by default). */
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static int calls;

static void journal(const char *format, ...) {
  const char *path = getenv("ZAN_PERF_STUB_JOURNAL");
  if (!path || !*path) return;
  char line[512];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (length < 0) return;
  if (length > (int)sizeof line - 2) length = (int)sizeof line - 2;
  line[length++] = '\n';
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!write(fd, line, (size_t)length);
  close(fd);
}

__attribute__((unused)) static int next_handle(void) {
  const char *base = getenv("ZAN_PERF_STUB_BASE");
  return (base ? atoi(base) : 1000) + ++calls;
}

__attribute__((constructor)) static void loaded(void) { journal("load"); }
__attribute__((destructor)) static void unloaded(void) { journal("unload"); }

#ifdef STUB_USE_PROFILE
EXPORT int perf_lock_use_profile(int handle, int profile) {
  int result = next_handle();
  journal("perf_lock_use_profile(%d, %d) = %d", handle, profile, result);
  return result;
}
#endif

#ifdef STUB_ACQ
EXPORT int perf_lock_acq(int handle, int duration, int list[], int count) {
  char values[256] = "";
  size_t used = 0;
  for (int i = 0; i < count && used < sizeof values - 16; ++i) {
    used += (size_t)snprintf(values + used, sizeof values - used, "%s%d", i ? ", " : "", list[i]);
  }
  int result = next_handle();
  journal("perf_lock_acq(%d, %d, [%s], %d) = %d", handle, duration, values, count, result);
  return result;
}
#endif
