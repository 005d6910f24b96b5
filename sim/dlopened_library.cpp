/*
 * Loads a shared library by path and binds its entry points by symbol name; the pointers must not
 * be used after the destructor closes the handle.
 */
#include "sim/dlopened_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace zangt::sim {

DlopenedLibrary::~DlopenedLibrary() {
  if (handle) dlclose(handle);
}

bool DlopenedLibrary::load(const std::string &path, std::string &error) {
  dlerror();
  // RTLD_NOW makes an unresolved function fail here, not at a later call.
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *text = dlerror();
    error = text ? text : "dlopen failed";
    return false;
  }
  bool ok = true;
  // A missing symbol leaves its target null and binding goes on, so one load reports them all:
  // "missing a, missing b".
  auto bind = [&](auto &target, const char *symbol) {
    void *address = dlsym(handle, symbol);
    if (!address) {
      error += std::string(error.empty() ? "" : ", ") + "missing " + symbol;
      ok = false;
    }
    target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(address);
  };
  bind(init, "activity_trigger_init");
  bind(deinit, "activity_trigger_deinit");
  bind(start, "activity_trigger_start");
  bind(resume, "activity_trigger_resume");
  bind(pause, "activity_trigger_pause");
  bind(stop, "activity_trigger_stop");
  bind(processStart, "activity_trigger_process_start");
  bind(animationScalesCheck, "activity_trigger_animationScalesCheck");
  bind(networkOptsCheck, "activity_trigger_networkOptsCheck");
  // Mangled names encode parameter types (PKci is const char *, int), so changing a signature
  // means changing its string.
  bind(parseWhiteListedAppsXml, "_Z23parseWhiteListedAppsXmlv");
  bind(isWhiteListed, "_Z13isWhiteListedPKci");
  bind(getWhiteListName, "_Z16getWhiteListNamei");
  bind(printWhiteListedApps, "_Z20printWhiteListedAppsv");
  bind(printAnimScalesApps, "_Z19printAnimScalesAppsv");
  // This is the address of the static pointer, not of the client.
  bind(gamedClient, "_ZN11GamedClient12mGamedClientE");
  return ok;
}

}  // namespace zangt::sim
