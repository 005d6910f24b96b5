/*
 * Sets up the fake device the benchmarks run on and measures what a loaded catalog or a child
 * process costs in memory. The app name helpers feed both the catalog text and the lookup texts,
 * which is what makes a listed app match. A Device writes that catalog, loads the stub, sets the
 * properties and then initialises the library; its destructor undoes this in an order that keeps
 * the stub loaded until the library has let go. The catalog memory count reads the library's
 * global lists, so it describes whichever Device is alive.
 */
#include "harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unordered_set>

#include "common/properties.h"
#include "zan_gt.h"

// POSIX leaves this declaration to the program; measureChild passes it on so that the launcher
// inherits the environment.
extern char **environ;

namespace zangt::bench {
namespace {

// Indexed by list id, so the order must follow WhiteListId.
const char *const kListNames[kWhiteListCount] = {"ResolutionOverrideApps", "GameTriggerApps",
                                                 "GameColocateApps", "AnimTriggerApps",
                                                 "NetTriggerApps"};

// Every property a Device sets; an empty value unsets.
const char *const kProperties[] = {"ro.vendor.extension_library", "debug.enable.gamed",
                                   "persist.debug.gtlogs_enable", "sys.games.gt.prof",
                                   "sched.colocate.enable"};

}  // namespace

// App 7 is "com.studio7.game7". Distinct numbers give distinct packages, so a lookup can match
// only its own app.
std::string appPackage(int i) {
  return "com.studio" + std::to_string(i) + ".game" + std::to_string(i);
}
std::string appActivity(int i) { return appPackage(i) + ".MainActivity"; }
// App 7 has version 100007; the offset keeps versions at six digits for any index below 900000.
std::string appVersion(int i) { return std::to_string(100000 + i); }

// The package is there even when tokens is below 1, and anything above 2 gives all three parts.
std::string appFlattened(int i, int tokens) {
  std::string flattened = appPackage(i);
  if (tokens > 1) flattened += "/" + appActivity(i);
  if (tokens > 2) flattened += "/" + appVersion(i);
  return flattened;
}

// Lists of whole activities carry all three attributes, package lists only the package, and
// the animation list its activity and three scales, as a device's catalog does.
std::string catalogXml(const int (&perList)[kWhiteListCount]) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<AppCatalog>\n";
  for (int id = 0; id < kWhiteListCount; ++id) {
    xml += std::string("  <") + kListNames[id] + ">\n";
    // A count of 0 writes the list's element with no entries. The generated names hold only
    // letters, digits and dots, so the attributes need no escaping.
    for (int i = 0; i < perList[id]; ++i) {
      xml += "    <AppAttributes PackageName=\"" + appPackage(i) + "\"";
      if (id == kResolutionOverrideApps || id == kGameTriggerApps) {
        xml += " ActivityName=\"" + appActivity(i) + "\" VersionCode=\"" + appVersion(i) + "\"";
      } else if (id == kAnimTriggerApps) {
        xml += " ActivityName=\"" + appActivity(i) +
               "\" WindowAnimationScale=\"0.5\" TransitionAnimationScale=\"0.75\""
               " AnimatorDurationScale=\"1.5\"";
      }
      xml += "/>\n";
    }
    xml += std::string("  </") + kListNames[id] + ">\n";
  }
  return xml + "</AppCatalog>\n";
}

Device::Device(const std::string &catalog, bool logging) {
  root_.writeCatalog(catalog);
  // Loaded by its path first, the library's dlopen of the bare name finds the same object;
  // a run path would not serve, as sanitizers' dlopen interceptor searches its own.
  stub_ = dlopen(ZAN_GT_STUB_DIR "/libperflock-stub.so", RTLD_NOW);
  // The stub then journals nothing: its calls cost what a quiet library's would.
  unsetenv("ZAN_PERF_STUB_JOURNAL");
  // The properties are set before activity_trigger_init below, so that initialisation already sees
  // this device's settings.
  property_set("ro.vendor.extension_library", "libperflock-stub.so");
  property_set("debug.enable.gamed", "");
  property_set("persist.debug.gtlogs_enable", logging ? "1" : "");
  // A non-empty number is needed for the start floor to get past its property check and make
  // profile calls.
  property_set("sys.games.gt.prof", "3");
  property_set("sched.colocate.enable", "");
  activity_trigger_init();
}

Device::~Device() {
  // Deinit runs while the stub is still loaded, because the library may hold pointers into it. The
  // device root is a member and goes last, after this body.
  activity_trigger_deinit();
  for (const char *key : kProperties) property_set(key, "");
  if (stub_) dlclose(stub_);
}

// Null when the stub did not load or lacks the symbol; callers check this before they run a floor.
void *Device::stubSymbol(const char *name) const { return stub_ ? dlsym(stub_, name) : nullptr; }

CatalogMemory loadedCatalogMemory() {
  CatalogMemory memory;
  std::unordered_set<const xmlChar *> owned;
  auto own = [&](const xmlChar *text) {
    // Strings are told apart by address, not by content. One shared by two records counts once,
    // while two equal copies count twice; nulls and the placeholder add nothing.
    if (!text || text == kEmptyPlaceholder || !owned.insert(text).second) return;
    // The allocator may round a request up, so this can exceed the string's own bytes:
    // "com.studio7.game7" needs 18 with its terminator.
    memory.heapBytes += malloc_usable_size(const_cast<xmlChar *>(text));
    memory.stringBytes += strlen(reinterpret_cast<const char *>(text)) + 1;
  };
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    const std::vector<GameInfo> &list = catalogList(id);
    memory.entries += list.size();
    // Counts pointer slots, null ones included: 200 records give 600, and 40 scale records add 160
    // for a total of 760.
    memory.fields += list.size() * 3;
    // Capacity rather than size, since the spare room of a grown vector is held on the heap too.
    memory.heapBytes += list.capacity() * sizeof(GameInfo);
    for (const GameInfo &record : list) {
      own(record.PackageName);
      own(record.ActivityName);
      own(record.VersionCode);
    }
  }
  const std::vector<AnimInfo> &scales = animScalesApps();
  memory.fields += scales.size() * 4;
  memory.heapBytes += scales.capacity() * sizeof(AnimInfo);
  for (const AnimInfo &record : scales) {
    own(record.ActivityName);
    own(record.WindowAnimationScale);
    own(record.TransitionAnimationScale);
    own(record.AnimatorDurationScale);
  }
  return memory;
}

void measureChild(benchmark::State &state, std::vector<std::string> words, size_t inputBytes) {
  sim::DeviceRoot scratch;
  const std::string report = scratch.at("peak.txt");
  // The launcher and its report path go in front of the command. This must precede the argv loop,
  // because inserting moves the strings that argv points into.
  words.insert(words.begin(), {ZAN_GT_PEAK_PATH, report});
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  long peakKb = 0;
  for (auto _ : state) {
    pid_t launcher;
    int status = 0;
    // Checks the launcher itself: it must start, be reaped and exit with 0. The measured program's
    // status comes from the report.
    if (posix_spawn(&launcher, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(launcher, &status, 0) != launcher || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("the launcher could not run the child");
      break;
    }
    long kb = 0;
    double ms = 0;
    int childStatus = 0;
    FILE *in = fopen(report.c_str(), "r");
    // The report holds peak kilobytes, milliseconds and a raw wait status, and all three must
    // parse.
    const bool read = in && fscanf(in, "%ld %lf %d", &kb, &ms, &childStatus) == 3;
    if (in) fclose(in);
    // Exit code 127 is the usual sign that a command could not be started. Any other ending of the
    // child is still measured.
    if (!read || (WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 127)) {
      state.SkipWithError("the child did not start");
      break;
    }
    state.SetIterationTime(ms / 1e3);
    // Keeps the highest peak of all iterations, not an average.
    peakKb = std::max(peakKb, kb);
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["input_MB"] = static_cast<double>(inputBytes) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1e3;
  // A peak of 20480 kB for 10,000,000 input bytes gives 20480 * 1000 / 10000000 = 2.048. The
  // caller must pass a non-zero size for a finite ratio.
  state.counters["peak_per_input"] = static_cast<double>(peakKb) * 1e3 / inputBytes;
}

}  // namespace zangt::bench
