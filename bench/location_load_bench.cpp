// Loading the location list from the registry: 200 locations, each with its settings, four
// weather stations with their observations and forecast reports, its own current conditions,
// ten forecast days, 48 forecast hours, twelve historical months, two maps, and alert and user
// texts. One iteration loads the list, every location's stored weather and every location's
// alert texts, as a program does at start. Reported: the time for all 200 and per location.
// A program starts with nothing cached, so the first load of a new process is reported on its
// own, for 50, 100 and 200 locations: new processes each load once and print their time and the
// processor time the load took (which other work on a busy machine stretches less than the time
// on the clock), interleaved with new processes that read the same store's values with plain
// SQLite, the yardstick.
//
// Runs in a temporary device of its own (removed afterwards, under TMPDIR), never in a user's
// device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_child_runs.h"
#include "bench/bench_device.h"
#include "bench/bench_location_store.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/locations/LocationList.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/locations/WeatherForecast.h"
#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process_init.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/plain_read.h"
#include "platform/text/wtext.h"

namespace {

const int kLocations = MAX_LOCATIONS;

using nvbench::WriteLocation;

// Everything a program loads at start, once; the time in milliseconds, and the processor time
// in *cpuMs when asked for.
double LoadOnce(double* cpuMs = nullptr) {
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  LoadCityIDs(nullptr, false);
  SharedString text;
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    location->LoadStoredWeather(nullptr, false);
    location->GetAlertMsg(text, -1);
    location->GetUserMsg(text, -1);
    location->GetAlertForecastMsg(text, false, -1);
    location->GetAlertCurrentMsg(text, -1, nullptr, -1);
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (cpuMs) *cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  return ms;
}

const char kColdLoadSwitch[] = "--nv-cold-load";
const char kColdPlainSwitch[] = "--nv-cold-plain";

// In a new process of this program over the device of `expected` locations: prints the first
// load's time and processor time.
int ColdLoadChild(char* self, int expected) {
  char* childArgv[] = {self, nullptr};
  nvk::InitProcess(1, childArgv);
  InitLocationListLock();
  NVUpdateOptions().Load(nullptr);
  double cpuMs = 0.0;
  const double ms = LoadOnce(&cpuMs);
  const int count = GetLocationCount();
  ExitLocationList();
  if (count != expected) return 1;
  std::printf("%.2f %.2f\n", ms, cpuMs);
  return 0;
}

// The yardstick, in a new process too: the same device's stored values read with plain SQLite.
int ColdPlainChild() {
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> values;
  const long rows = peers::PlainRead::AllValues(nvdev::RegistryPath(), &values);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  if (rows <= 0) return 1;
  std::printf("%.2f %.2f\n", ms, cpuMs);
  return 0;
}

struct ColdFigures {
  std::vector<double> ms, cpuMs;
};

bool RunChild(const std::string& command, const std::string& root, ColdFigures* figures) {
  return nvbench::RunChildFigures(command, root, {&figures->ms, &figures->cpuMs});
}

std::string MinAndMedian(const std::vector<double>& v) { return nvbench::MinAndMedian(v, 1); }

// The cold first load at each size and its yardstick, each run in a new process, the runs of one
// round in a random order so that a machine's changing load falls on all of them alike.
void ReportColdLoads(const std::vector<std::pair<int, std::string>>& devices, int rounds) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string saved = getenv("NIMBOVA_DEVICE") ? getenv("NIMBOVA_DEVICE") : "";
  std::vector<ColdFigures> ours(devices.size()), plain(devices.size());
  std::vector<int> order;
  for (int i = 0; i < (int)devices.size() * 2; ++i) order.push_back(i);
  std::mt19937 shuffle(12345);
  bool failed = false;
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (int run : order) {
      const size_t d = (size_t)(run / 2);
      const bool yardstick = run % 2 == 1;
      const std::string command =
          yardstick ? "'" + self + "' " + kColdPlainSwitch
                    : "'" + self + "' " + kColdLoadSwitch + " " + std::to_string(devices[d].first);
      if (!RunChild(command, devices[d].second, yardstick ? &plain[d] : &ours[d])) failed = true;
    }
  }
  setenv("NIMBOVA_DEVICE", saved.c_str(), 1);
  if (failed) std::fprintf(stderr, "cold first load: some child processes failed\n");
  for (size_t d = 0; d < devices.size(); ++d) {
    std::fprintf(stderr,
                 "cold first load of %d locations in a new process (%zu runs): %s ms, processor "
                 "time %s ms; plain SQLite reading the same store: %s ms, processor time %s ms\n",
                 devices[d].first, ours[d].ms.size(), MinAndMedian(ours[d].ms).c_str(),
                 MinAndMedian(ours[d].cpuMs).c_str(), MinAndMedian(plain[d].ms).c_str(),
                 MinAndMedian(plain[d].cpuMs).c_str());
  }
}

void LoadAllLocations(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  double settingsSeconds = 0.0, weatherSeconds = 0.0, alertSeconds = 0.0;
  size_t records = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    LoadCityIDs(nullptr, false);
    const auto listed = Clock::now();
    const int count = GetLocationCount();
    for (int i = 0; i < count; ++i) {
      CWeatherForecast* location = GetLocation(i);
      location->LoadStoredWeather(nullptr, false);
      records += (size_t)location->m_ForecastList.GetCount() +
                 (size_t)location->m_HistoricalList.GetCount() +
                 (size_t)location->GetStationCount() + 1;
    }
    const auto loaded = Clock::now();
    SharedString text;
    for (int i = 0; i < count; ++i) {
      CWeatherForecast* location = GetLocation(i);
      location->GetAlertMsg(text, -1);
      location->GetUserMsg(text, -1);
      location->GetAlertForecastMsg(text, false, -1);
      location->GetAlertCurrentMsg(text, -1, nullptr, -1);
    }
    const auto done = Clock::now();
    settingsSeconds += seconds(start, listed);
    weatherSeconds += seconds(listed, loaded);
    alertSeconds += seconds(loaded, done);
    if (count != kLocations) state.SkipWithError("not all locations loaded");
  }
  benchmark::DoNotOptimize(records);
  const double iterations = (double)state.iterations();
  const double total = (settingsSeconds + weatherSeconds + alertSeconds) / iterations;
  state.counters["ms_for_200_locations"] = total * 1000.0;
  state.counters["ms_per_location"] = total * 1000.0 / kLocations;
  state.counters["ms_settings"] = settingsSeconds * 1000.0 / iterations;
  state.counters["ms_weather"] = weatherSeconds * 1000.0 / iterations;
  state.counters["ms_alerts"] = alertSeconds * 1000.0 / iterations;
  state.counters["records_per_location"] = (double)records / iterations / kLocations;
  state.SetItemsProcessed(state.iterations() * kLocations);
}

BENCHMARK(LoadAllLocations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kColdLoadSwitch) == 0) {
    int count = 0;
    (void)ScanWholeNumber(argv[2], 0, INT_MAX, &count);
    return ColdLoadChild(argv[0], count);
  }
  if (argc >= 2 && std::strcmp(argv[1], kColdPlainSwitch) == 0) return ColdPlainChild();
  // Removed after the platform's own exit handlers, which write the device's records last.
  char* childArgv[] = {argv[0], nullptr};
  nvbench::MakeTemporaryDevice(1, childArgv);
  const char* root = nvbench::DeviceRootPath().c_str();
  InitLocationListLock();
  NVUpdateOptions().Load(nullptr);

  SYSTEMTIME now;
  GetSystemTime(&now);
  const auto start = std::chrono::steady_clock::now();
  // Devices of fewer locations beside this one, for the cold load's growth with their number.
  std::vector<std::pair<int, std::string>> devices;
  for (int count : {50, 100}) {
    const std::string smaller = std::string(root) + "/smaller" + std::to_string(count);
    std::filesystem::create_directories(smaller);
    setenv("NIMBOVA_DEVICE", smaller.c_str(), 1);
    for (int i = 0; i < count; ++i) WriteLocation(i, now);
    devices.emplace_back(count, smaller);
  }
  setenv("NIMBOVA_DEVICE", root, 1);
  for (int i = 0; i < kLocations; ++i) WriteLocation(i, now);
  devices.emplace_back(kLocations, std::string(root));
  std::fprintf(stderr, "registry prepared in %.1f s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  ReportColdLoads(devices, 7);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ExitLocationList();
  return 0;
}
