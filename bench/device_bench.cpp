// check --device's cost per report on a catalog of 100,000 entries: the built tool run as a user
// runs it, against 1 and 9 reports (300 installed apps each, a third of them in the catalog) of
// one set of properties or of three, and 9 reports of 80 MB each, the size of a bug report's
// text. The difference between rows, over the reports added, is the cost of one; each new set
// of properties costs the library's sessions under it.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "sim/device_root.h"

namespace zangt::bench {
namespace {

constexpr size_t kEntries = 100000;
constexpr size_t kInstalled = 300;

// kEntries entries over three lists, a third of them VersionCode-narrowed.
std::string fleetCatalog() {
  std::string body;
  const char *lists[] = {"ResolutionOverrideApps", "GameTriggerApps", "NetTriggerApps"};
  for (size_t k = 0; k < 3; ++k) {
    body += std::string("<") + lists[k] + ">\n";
    for (size_t i = k; i < kEntries; i += 3) {
      body += "<AppAttributes PackageName=\"com.x" + std::to_string(i) + "\"" +
              (k == 0 ? " VersionCode=\"" + std::to_string(i % 7) + "\"" : "") + "/>\n";
    }
    body += std::string("</") + lists[k] + ">\n";
  }
  return "<?xml version=\"1.0\"?>\n<AppCatalog>\n" + body + "</AppCatalog>\n";
}

// Report `n`: properties one of three sets, kInstalled apps, every third one in the catalog;
// `padding` bytes of event log lines before the package dump.
std::string report(size_t n, size_t sets, size_t padding) {
  const char *properties[] = {
      "[debug.enable.gamed]: [1]\n",
      ("[ro.vendor.extension_library]: [libperf.so]\n[sys.games.gt.prof]: [3]\n"),
      "[sched.colocate.enable]: [0]\n"};
  std::string text = "------ SYSTEM PROPERTIES (getprop) ------\n";
  text += properties[n % sets];
  text += "------ EVENT LOG (logcat -b events -v threadtime -v printable -v uid -d *:v) ------\n";
  const std::string line =
      "03-01 10:00:00.000  1000  1200  1300 I wm_pause_activity: [0,1234,com.y/.Main,"
      "userLeaving=true,pauseBackStack]\n";
  while (text.size() < padding) text += line;
  text += "------ DUMPSYS (/system/bin/dumpsys) ------\nDUMP OF SERVICE package:\nPackages:\n";
  for (size_t i = 0; i < kInstalled; ++i) {
    std::string name = i % 3 ? "com.y" + std::to_string(i) : "com.x" + std::to_string(i * 11 + n);
    text += "  Package [" + name + "] (1):\n    versionCode=" + std::to_string((i + n) % 5) +
            " minSdk=26\n    User 0: ceDataInode=1 installed=true hidden=false\n";
  }
  return text + "--------- 0.5s was the duration of dumpsys package, ending at: 2023-03-01\n";
}

void run(benchmark::State &state, size_t reports, size_t sets, size_t padding, bool json) {
  sim::DeviceRoot scratch;
  const std::string catalog = fleetCatalog();
  size_t input = catalog.size();
  std::ofstream(scratch.at("c.xml"), std::ios::binary) << catalog;
  std::vector<std::string> words = {ZAN_GT_TOOL_PATH, "check"};
  if (json) words.insert(words.end(), {"--format", "json"});
  for (size_t n = 0; n < reports; ++n) {
    std::string path = scratch.at("r" + std::to_string(n) + ".txt");
    const std::string text = report(n, sets, padding);
    input += text.size();
    std::ofstream(path, std::ios::binary) << text;
    words.insert(words.end(), {"--device", path});
  }
  words.push_back(scratch.at("c.xml"));
  measureChild(state, std::move(words), input);
}

}  // namespace

void registerDeviceBenchmarks() {
  const struct {
    const char *name;
    size_t reports, sets, padding;
    bool json;
  } kRows[] = {
      {"tool/check_device/100000_entries/0_reports", 0, 1, 0, false},
      {"tool/check_device/100000_entries/1_report", 1, 1, 0, false},
      {"tool/check_device/100000_entries/9_reports_1_set", 9, 1, 0, false},
      {"tool/check_device/100000_entries/9_reports_1_set_json", 9, 1, 0, true},
      {"tool/check_device/100000_entries/9_reports_3_sets", 9, 3, 0, false},
      {"tool/check_device/100000_entries/9_reports_1_set_of_80MB", 9, 1, 80u << 20, false},
  };
  for (const auto &row : kRows) {
    benchmark::RegisterBenchmark(row.name, run, row.reports, row.sets, row.padding, row.json)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
}

}  // namespace zangt::bench
