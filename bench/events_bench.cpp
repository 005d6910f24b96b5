// The entry points that answer from the catalog: start, the scale check and the network check,
// with the recording stub bound and journalling nothing.
#include <string>

#include "floors.h"
#include "harness.h"
#include "zan_gt.h"

namespace zangt::bench {
namespace {

constexpr int kPerList = 40;  // 200 records in the five lists
// App 20 sits in the middle of apps 0 to 39, so a scan passes 20 records before it matches the
// 21st.
constexpr int kListedApp = kPerList / 2;
// The generated lists end at app 39, so a lookup of app 1000 compares the package of all 40
// records and then fails.
constexpr int kUnlistedApp = 1000;

std::string eventCatalog() {
  int perList[kWhiteListCount] = {kPerList, kPerList, kPerList, kPerList, kPerList};
  return catalogXml(perList);
}

enum class Activity { Listed, Unlisted, Alternating };

const char *activityName(Activity activity) {
  switch (activity) {
    case Activity::Listed:
      return "listed";
    case Activity::Unlisted:
      return "unlisted";
    case Activity::Alternating:
      return "alternating";
  }
  // Reached only by a value outside the enumerators; the text becomes part of a benchmark's name.
  return "";
}

// Listed and unlisted starts leave the profile as it is; alternating ones apply and remove it
// on every call.
void start(benchmark::State &state, Activity activity, bool logging) {
  Device device(eventCatalog(), logging);
  auto useProfile =
      reinterpret_cast<PerfLockUseProfile>(device.stubSymbol("perf_lock_use_profile"));
  // Both sides must reach the stub. If either pointer were null, the ratio would set a start that
  // makes profile calls against one that cannot.
  if (!perfLockBinding().perf_lock_use_profile || !useProfile) {
    state.SkipWithError("the recording stub is not bound");
    return;
  }
  std::string listed = appFlattened(kListedApp, 3), unlisted = appFlattened(kUnlistedApp, 3);
  // Each side keeps its own turn, so its listed, unlisted, listed order holds whichever batch runs
  // first and however many calls a batch has.
  bool libraryTurn = activity != Activity::Unlisted, floorTurn = libraryTurn;
  auto next = [&](bool &turn) {
    const char *text = turn ? listed.c_str() : unlisted.c_str();
    // The text is picked before the flip, so an alternating run begins with the listed app. The
    // other two activities never flip and repeat one text.
    if (activity == Activity::Alternating) turn = !turn;
    benchmark::DoNotOptimize(text);
    return text;
  };
  // The floor ORs its bit in and never clears it, so after one listed call its flags stay at 1
  // even when later calls are unlisted.
  int libraryFlags = 0, floorFlags = 0;
  FloorProfile profile{useProfile};
  compare(
      state, {.target = logging ? 0 : 1.2},
      [&] {
        activity_trigger_start(next(libraryTurn), &libraryFlags);
        benchmark::DoNotOptimize(libraryFlags);
      },
      [&] {
        floorStart(next(floorTurn), &floorFlags, profile);
        benchmark::DoNotOptimize(floorFlags);
      });
  // Checked once after all batches, outside the timed calls: a library that set other bits than
  // the floor makes the timing meaningless.
  if (libraryFlags != floorFlags) state.SkipWithError("the flags differ");
}

void animationScalesCheck(benchmark::State &state, Activity activity, bool logging) {
  Device device(eventCatalog(), logging);
  std::string flattened = appFlattened(activity == Activity::Listed ? kListedApp : kUnlistedApp, 2);
  const char *text = flattened.c_str();
  // Neither the catalog's scales nor the floor's fallback of -1 equals -2, so an output nobody
  // wrote can be told apart.
  float libraryScale = -2.0f, floorScale = -2.0f;
  compare(
      state, {.target = logging ? 0 : 1.2},
      [&] {
        benchmark::DoNotOptimize(text);
        activity_trigger_animationScalesCheck(text, 0, &libraryScale);
        benchmark::DoNotOptimize(libraryScale);
      },
      [&] {
        benchmark::DoNotOptimize(text);
        floorAnimationScalesCheck(text, 0, &floorScale);
        benchmark::DoNotOptimize(floorScale);
      });
  // Type 0 selects the window scale, which catalogXml writes as 0.5. A float holds 0.5 exactly, so
  // no tolerance is needed. For an unlisted app the output must still be the initial -2.
  float expected = activity == Activity::Listed ? 0.5f : -2.0f;
  if (libraryScale != expected || floorScale != expected) state.SkipWithError("wrong scale");
}

void networkOptsCheck(benchmark::State &state, Activity activity, bool logging) {
  Device device(eventCatalog(), logging);
  auto acquire = reinterpret_cast<PerfLockAcq>(device.stubSymbol("perf_lock_acq"));
  if (!perfLockBinding().perf_lock_acq || !acquire) {
    state.SkipWithError("the recording stub is not bound");
    return;
  }
  // The network lookup requires one token, so the package alone is enough.
  std::string flattened = appFlattened(activity == Activity::Listed ? kListedApp : kUnlistedApp, 1);
  const char *text = flattened.c_str();
  // Lives across calls, because each floor request passes in the handle that the previous one
  // returned.
  int floorHandle = 0;
  compare(
      state, {.target = logging ? 0 : 1.2},
      [&] {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(activity_trigger_networkOptsCheck(0, 0, text));
      },
      [&] {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(floorNetworkOptsCheck(text, acquire, floorHandle));
      });
}

}  // namespace

// Registers 14 benchmarks: three starts, two scale checks and two network checks, each without and
// with logging. Manual time is needed because compare reports the library's batch time itself
// through SetIterationTime.
void registerEventBenchmarks() {
  for (bool logging : {false, true}) {
    const char *suffix = logging ? "/log" : "";
    for (Activity activity : {Activity::Listed, Activity::Unlisted, Activity::Alternating}) {
      std::string name = std::string("activity_trigger_start/") + activityName(activity) + suffix;
      benchmark::RegisterBenchmark(name.c_str(), start, activity, logging)->UseManualTime();
    }
    // Alternating is left out here and below, since both checks treat every activity but Listed as
    // unlisted.
    for (Activity activity : {Activity::Listed, Activity::Unlisted}) {
      std::string name = std::string("animationScalesCheck/") + activityName(activity) + suffix;
      benchmark::RegisterBenchmark(name.c_str(), animationScalesCheck, activity, logging)
          ->UseManualTime();
    }
    for (Activity activity : {Activity::Listed, Activity::Unlisted}) {
      std::string name = std::string("networkOptsCheck/") + activityName(activity) + suffix;
      benchmark::RegisterBenchmark(name.c_str(), networkOptsCheck, activity, logging)
          ->UseManualTime();
    }
  }
}

}  // namespace zangt::bench
