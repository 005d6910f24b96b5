// The bytes become a list id and a flattened string, asked of a fixed catalog. The string is
// handed over in a heap block of its exact size, without a terminator once it reaches 1023
// bytes: a lookup that read past its 1023-byte copy would be caught there.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "common/flattened.h"
#include "common/log.h"
#include "fuzz/fuzz_support.h"
#include "sim/log_capture.h"
#include "zan_gt.h"

using namespace zangt;

namespace {

constexpr const char kCatalog[] =
    "<AppCatalog>"
    "<ResolutionOverrideApps><AppAttributes PackageName=\"com.a\" ActivityName=\".Main\" "
    "VersionCode=\"1\"/><AppAttributes PackageName=\"com.b\"/></ResolutionOverrideApps>"
    "<GameTriggerApps><AppAttributes PackageName=\"com.a\" VersionCode=\"2\"/>"
    "<AppAttributes PackageName=\"\" ActivityName=\"\"/></GameTriggerApps>"
    "<GameColocateApps><AppAttributes PackageName=\"com.a\"/></GameColocateApps>"
    "<AnimTriggerApps><AppAttributes PackageName=\"com.a\" ActivityName=\".Main\" "
    "WindowAnimationScale=\"0.5\" AnimatorDurationScale=\"1e3x\"/><AppAttributes "
    "PackageName=\"com.b\" TransitionAnimationScale=\"2\"/></AnimTriggerApps>"
    "<NetTriggerApps><AppAttributes PackageName=\"com.a\"/></NetTriggerApps>"
    "</AppCatalog>";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::device().writeCatalog(kCatalog);
  setDebugLogEnabled(true);
  if (parseWhiteListedAppsXml() != 0) __builtin_trap();
  atexit([] { freeWhiteListedApps(); });  // records outlive the lists otherwise
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Bytes bytes(data, size);
  int32_t list = static_cast<int8_t>(bytes.byte());  // small ids mostly, negative ones too
  std::string text = bytes.rest();

  size_t kept = text.size() < kFlattenedCopySize - 1 ? text.size() + 1 : kFlattenedCopySize - 1;
  std::unique_ptr<char[]> exact(new char[kept]);
  memcpy(exact.get(), text.c_str(), kept);

  isWhiteListed(exact.get(), list);
  getAnimScaleValue(exact.get(), list);
  getWhiteListName(list);
  FlattenedCopy copy;
  FlattenedTokens tokens = splitFlattened(exact.get(), copy);
  for (const char *token : {tokens.package, tokens.activity, tokens.version}) {
    if (token && (!*token || strchr(token, '/'))) __builtin_trap();  // never empty, never a '/'
  }
  if (!tokens.package && (tokens.activity || tokens.version)) __builtin_trap();

  // The entry points the system process calls need a terminated text.
  float scale = 0;
  activity_trigger_animationScalesCheck(text.c_str(), list, &scale);
  activity_trigger_networkOptsCheck(0, 0, text.c_str());
  sim::clearLog();
  return 0;
}
