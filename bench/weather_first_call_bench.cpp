// The weather library's first call in a program: GetCurrentWeather in a new process over stores
// of 50, 100 and 200 locations, the home location among them. The library reports one location,
// so its first call should cost the same whatever their number. Each run starts a new process
// that makes the first call once and prints its time, its processor time, the keys whose values
// it read from the store and the process's peak memory; interleaved with new processes that
// read the same values (the suite's key, the updater's options and the home location's) through
// the suite's registry, which shows what of the first call is the registry's, and with plain
// SQLite, the yardstick. The calls after the first are timed as a benchmark over the 200
// locations.
//
// Runs in a temporary device of its own (removed afterwards, under TMPDIR), never in a user's
// device.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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

#include "apilib/HomeWeatherReader.h"
#include "apilib/WeatherApi.h"
#include "bench/bench_child_runs.h"
#include "bench/bench_device.h"
#include "bench/bench_location_store.h"
#include "core/registry/Registry.h"
#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process_init.h"
#include "platform/registry/key_reads.h"
#include "platform/testing/peers/plain_read.h"

namespace {

const char kFirstCallSwitch[] = "--nv-first-call";
const char kPlainSwitch[] = "--nv-plain-home";
const char kRegistrySwitch[] = "--nv-registry-home";
// The home location: "HomeCity" 0 names "CityCode1", the first location written.
const char kHomeKey[] = "SOFTWARE\\Quelmor\\Nimbova\\XB0000";
const char kLibraryKey[] = "SOFTWARE\\Quelmor\\Nimbova";
const char kUpdateKey[] = "SOFTWARE\\Quelmor\\Nimbova\\Update";
// Where the library would start the updater from: the stored weather is fresh, so it never does.
const WCHAR kNoInstallation[] = u"/nonexistent";

bool CallOnce(CHomeWeatherReader* reader) {
  _QuelmorNVUtils_CurrentConditions conditions = {};
  conditions.cbSize = sizeof conditions;
  SIZE size = {32, 32};
  BYTE *red = nullptr, *green = nullptr, *blue = nullptr, *alpha = nullptr;
  return GetCurrentWeatherImpl(reader, &red, &green, &blue, &alpha, &size, &conditions);
}

double PeakMiB() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// In a new process: the first call's time, processor time, keys read and peak memory.
int FirstCallChild(char* self) {
  char* childArgv[] = {self, nullptr};
  nvk::InitProcess(1, childArgv);
  CHomeWeatherReader reader(kNoInstallation);
  const uint64_t keysBefore = nvreg::KeyValueLoads();
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  const bool answered = CallOnce(&reader);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  if (!answered || reader.GetForecastList().GetCount() == 0) return 1;
  std::printf("%.3f %.3f %.0f %.2f\n", ms, cpuMs,
              static_cast<double>(nvreg::KeyValueLoads() - keysBefore), PeakMiB());
  return 0;
}

// Every value of the key, read through the suite's registry; false when the key is missing.
bool ReadAllValues(LPCWSTR path, std::vector<std::u16string>* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    BYTE data[4096];
    DWORD nameChars = 256, size = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size) != ERROR_SUCCESS)
      break;
    out->emplace_back(name, nameChars);
    out->back().append(reinterpret_cast<const char16_t*>(data), size / 2);
  }
  RegCloseKey(key);
  return true;
}

// Between the two, in a new process as well: the same values read through the suite's registry,
// which shows what of the first call is the registry's.
int RegistryChild(char* self) {
  char* childArgv[] = {self, nullptr};
  nvk::InitProcess(1, childArgv);
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::u16string> values;
  // As the library reads them: key by key.
  nvreg::KeyByKeyReads keyByKey;
  const bool read = ReadAllValues(NV_REGISTRY_KEY, &values) &&
                    ReadAllValues(NV_REGISTRY_KEY u"\\Update", &values) &&
                    ReadAllValues(NV_REGISTRY_KEY u"\\XB0000", &values);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  if (!read || values.empty()) return 1;
  std::printf("%.3f %.3f %.0f %.2f\n", ms, cpuMs, static_cast<double>(nvreg::KeyValueLoads()),
              PeakMiB());
  return 0;
}

// The yardstick, in a new process too: the same values read with plain SQLite.
int PlainChild() {
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> values;
  const long rows = peers::PlainRead::KeyValues(nvdev::RegistryPath(),
                                                {kLibraryKey, kUpdateKey, kHomeKey}, &values);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  if (rows <= 0) return 1;
  std::printf("%.3f %.3f 3 %.2f\n", ms, cpuMs, PeakMiB());
  return 0;
}

struct Figures {
  std::vector<double> ms, cpuMs, keys, peakMiB;
};

bool RunChild(const std::string& command, const std::string& root, Figures* figures) {
  return nvbench::RunChildFigures(command, root,
                                  {&figures->ms, &figures->cpuMs, &figures->keys, &figures->peakMiB});
}

std::string MinAndMedian(const std::vector<double>& v) { return nvbench::MinAndMedian(v, 2); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Each size and its yardstick, each run in a new process, the runs of one round in a random
// order so that a machine's changing load falls on all of them alike.
void ReportFirstCalls(const std::vector<std::pair<int, std::string>>& devices, int rounds) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string saved = getenv("NIMBOVA_DEVICE") ? getenv("NIMBOVA_DEVICE") : "";
  std::vector<Figures> ours(devices.size()), registry(devices.size()), plain(devices.size());
  std::vector<int> order;
  for (int i = 0; i < (int)devices.size() * 3; ++i) order.push_back(i);
  std::mt19937 shuffle(12345);
  bool failed = false;
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (int run : order) {
      const size_t d = (size_t)(run / 3);
      const char* const switches[] = {kFirstCallSwitch, kRegistrySwitch, kPlainSwitch};
      Figures* const figures[] = {&ours[d], &registry[d], &plain[d]};
      const std::string command = "'" + self + "' " + switches[run % 3];
      if (!RunChild(command, devices[d].second, figures[run % 3])) failed = true;
    }
  }
  setenv("NIMBOVA_DEVICE", saved.c_str(), 1);
  if (failed) std::fprintf(stderr, "weather library's first call: some child processes failed\n");
  for (size_t d = 0; d < devices.size(); ++d) {
    std::fprintf(stderr,
                 "weather library's first call among %d locations in a new process (%zu runs): "
                 "%s ms, processor time %s ms, keys read %s, peak %s MiB; the suite's registry "
                 "reading the values it reads: %s ms, processor time %s ms, keys read %s; plain "
                 "SQLite reading the same values: %s ms, processor time %s ms, peak %s MiB\n",
                 devices[d].first, ours[d].ms.size(), MinAndMedian(ours[d].ms).c_str(),
                 MinAndMedian(ours[d].cpuMs).c_str(), MinAndMedian(ours[d].keys).c_str(),
                 MinAndMedian(ours[d].peakMiB).c_str(), MinAndMedian(registry[d].ms).c_str(),
                 MinAndMedian(registry[d].cpuMs).c_str(), MinAndMedian(registry[d].keys).c_str(),
                 MinAndMedian(plain[d].ms).c_str(), MinAndMedian(plain[d].cpuMs).c_str(),
                 MinAndMedian(plain[d].peakMiB).c_str());
  }
  for (size_t d = 0; d < devices.size(); ++d) {
    const double yardstick = Median(plain[d].ms);
    std::fprintf(stderr,
                 "first call among %d locations against plain SQLite (medians %.2f ms and %.2f "
                 "ms): %.2fx (goal: at most 2x)\n",
                 devices[d].first, Median(ours[d].ms), yardstick,
                 yardstick > 0 ? Median(ours[d].ms) / yardstick : 0.0);
  }
}

void LaterCalls(benchmark::State& state) {
  CHomeWeatherReader reader(kNoInstallation);
  if (!CallOnce(&reader)) state.SkipWithError("the first call gave no weather");
  for (auto _ : state) benchmark::DoNotOptimize(CallOnce(&reader));
}

BENCHMARK(LaterCalls)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kFirstCallSwitch) == 0) return FirstCallChild(argv[0]);
  if (argc >= 2 && std::strcmp(argv[1], kPlainSwitch) == 0) return PlainChild();
  if (argc >= 2 && std::strcmp(argv[1], kRegistrySwitch) == 0) return RegistryChild(argv[0]);
  char* childArgv[] = {argv[0], nullptr};
  nvbench::MakeTemporaryDevice(1, childArgv);
  nvbench::StayOnThisProcessor();
  const std::string root = nvbench::DeviceRootPath();
  SYSTEMTIME now;
  GetSystemTime(&now);
  std::vector<std::pair<int, std::string>> devices;
  for (int count : {50, 100, 200}) {
    const std::string device = root + "/locations" + std::to_string(count);
    std::filesystem::create_directories(device);
    setenv("NIMBOVA_DEVICE", device.c_str(), 1);
    // The suite's files, as the library finds them on a device: its language and icons.
    const std::string tool = std::string("'") + NV_BUILD_DIR + "/bin/nvdevice'";
    const std::string install = tool + " init >/dev/null 2>&1 && " + tool +
                                " install --files-only '" + NV_BUILD_DIR + "' >/dev/null 2>&1";
    if (std::system(install.c_str()) != 0) return 1;
    (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", 0);
    // The updater's options, as on every device: a key beside the locations.
    (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update",
                                 u"FailedUpdateWaitTime", 5);
    for (int i = 0; i < count; ++i) nvbench::WriteLocation(i, now);
    devices.emplace_back(count, device);
  }
  // Back in the program's own device, whose first call closes the last store written: each store
  // is then at rest, as a device's is between updates, its log folded into its main file.
  setenv("NIMBOVA_DEVICE", root.c_str(), 1);
  DWORD unused = 0;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &unused);
  ReportFirstCalls(devices, 9);

  // The later calls among the 200 locations.
  setenv("NIMBOVA_DEVICE", devices.back().second.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
