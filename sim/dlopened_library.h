// The built library as the system process reaches it: loaded with dlopen, every entry point and
// exported internal found by its exported name, as the system process or a tool on the device
// reaches them.
#pragma once

#include <string>

#include "zan_gt.h"

namespace zangt::sim {

struct DlopenedLibrary {
  void *handle = nullptr;
  void (*init)() = nullptr;
  void (*deinit)() = nullptr;
  void (*start)(const char *, int *) = nullptr;
  void (*resume)(const char *) = nullptr;
  void (*pause)(const char *) = nullptr;
  void (*stop)(const char *) = nullptr;
  void (*processStart)(const char *, int) = nullptr;
  void (*animationScalesCheck)(const char *, int, float *) = nullptr;
  int (*networkOptsCheck)(int, int, const char *) = nullptr;
  int (*parseWhiteListedAppsXml)() = nullptr;
  bool (*isWhiteListed)(const char *, WhiteListId) = nullptr;
  const char *(*getWhiteListName)(WhiteListId) = nullptr;
  void (*printWhiteListedApps)() = nullptr;
  void (*printAnimScalesApps)() = nullptr;
  void **gamedClient = nullptr;  // GamedClient::mGamedClient

  DlopenedLibrary() = default;
  DlopenedLibrary(const DlopenedLibrary &) = delete;
  DlopenedLibrary &operator=(const DlopenedLibrary &) = delete;
  ~DlopenedLibrary();

  // Loads the library and resolves every symbol; on failure says why in `error`.
  bool load(const std::string &path, std::string &error);
};

}  // namespace zangt::sim
