// One manual download run of the real nvupdater ("/manualdownload") over 200 locations, each
// fetching a forecast page of 50 KiB through the test template from the forecast pages of the
// tests' local HTTP server. Prints the run's wall time, the updater's CPU time per location and its
// peak memory (from the resource usage of the reaped child).
//
// The pool starts at most one location thread a second, as the product does, so the wall time
// is bound by that pacing (about 200 s); the CPU time and the memory are the figures that show
// the updater's own cost. Runs in a temporary device of its own.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/registry/Registry.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "bench/bench_device.h"
#include "platform/kernel/process_init.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"
#include "updater/engine/download/ConnectionManager.h"

namespace {

const int kLocations = 200;
const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
const char16_t kTemplatePath[] = u"\\program files\\quelmor\\nimbova\\templates\\runtest.cwf";
const char kFixtures[] = NV_SOURCE_DIR "/updater/engine/tests/fixtures/run";

std::filesystem::path g_root;
peers::Peer g_server;
int g_port = 0;

bool StartServer() { return peers::StartHttpServer(&g_server, &g_port); }

void StopServer() { g_server.Stop(); }

bool CopyIntoDevice(const std::filesystem::path& host, const std::u16string& devicePath) {
  std::string relative = nvtext::ToUtf8(devicePath);
  for (char& ch : relative)
    if (ch == '\\') ch = '/';
  std::filesystem::path target = g_root / "fs" / relative.substr(1);
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  std::filesystem::copy_file(host, target, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

bool SetUpDevice() {
  if (!CopyIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdaterPath)) return false;
  std::filesystem::permissions(g_root / "fs/program files/quelmor/nimbova/nvupdater.exe",
                               std::filesystem::perms::owner_all);
  if (!CopyIntoDevice(std::string(kFixtures) + "/forecast.cwf", kTemplatePath)) return false;

  HKEY platform;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &platform, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const char16_t connected[] = u"connected";
  RegSetValueExW(platform, u"Network", 0, REG_SZ, (const BYTE*)connected, sizeof connected);
  RegCloseKey(platform);

  bool ok = RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0);
  const std::string base = "127.0.0.1:" + std::to_string(g_port);
  std::u16string check = nvtext::FromUtf8("http://" + base + "/one");
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ok = ok && RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, GetConnectionCheckPageValueName(i),
                                       check.c_str());
  // The run's other steps (earthquake feed, version check, clock check, map and station
  // services) reach only a loopback port that refuses, never a host outside this machine.
  const std::u16string refusing = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(peers::FreeLoopbackPort()));
  for (LPCWSTR name :
       {u"EarthquakeFeedServer", u"VersionCheckPage", u"SatelliteTileServer", u"MetarServerAviationData",
        u"MetarServerStationFiles", u"StationArchiveServer", u"AirportInfoServer",
        u"GeocoderServer", u"ZipCodePageServer"})
    ok = ok && RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, refusing.c_str());
  const std::u16string timeServer = nvtext::FromUtf8("127.0.0.1:" + std::to_string(peers::FreeLoopbackPort()));
  ok = ok && RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"TimeServers", timeServer.c_str());
  for (int number = 1; number <= kLocations && ok; ++number) {
    std::u16string n = nvtext::FromUtf8(std::to_string(number));
    std::u16string code = u"LOC" + n;
    std::u16string value = u"CityCode" + n;
    std::u16string key = std::u16string(NV_REGISTRY_KEY) + u"\\" + code;
    std::u16string templateCode = nvtext::FromUtf8(base + "/big/loc" + std::to_string(number));
    ok = RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value.c_str(), code.c_str()) &&
         RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CityName", code.c_str()) &&
         RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ForecastSource", 3) &&
         RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CurrentConditionsSource", 0) &&
         RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"HistoricalSource", 0) &&
         RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ManualTimezone", u"1") &&
         RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CWFFFilename", kTemplatePath) &&
         RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CWFFCityCode", templateCode.c_str());
  }
  return ok;
}

int CountStoredForecasts() {
  int stored = 0;
  for (int number = 1; number <= kLocations; ++number) {
    std::u16string key = std::u16string(NV_REGISTRY_KEY) + u"\\LOC" + nvtext::FromUtf8(std::to_string(number));
    std::u16string text;
    if (RegReadString(HKEY_CURRENT_USER, key.c_str(), u"WD001", &text)) ++stored;
  }
  return stored;
}

double Seconds(const timeval& t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

struct Figures {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakKiB = 0;
  int stored = 0;
  DWORD exitCode = 0;
} g_figures;

void BM_ManualRun200Locations(benchmark::State& state) {
  for (auto _ : state) {
    rusage before = {}, after = {};
    getrusage(RUSAGE_CHILDREN, &before);
    std::u16string commandLine = u"/manualdownload";
    PROCESS_INFORMATION pi = {};
    auto start = std::chrono::steady_clock::now();
    if (!CreateProcessW(kUpdaterPath, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &pi)) {
      state.SkipWithError("nvupdater could not be started");
      break;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    g_figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    GetExitCodeProcess(pi.hProcess, &g_figures.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The layer has reaped the updater by the time its handle is signalled; the server, the only
    // other child, is still running, so the children's figures are the updater's.
    getrusage(RUSAGE_CHILDREN, &after);
    g_figures.cpuSeconds = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                           Seconds(before.ru_stime);
    g_figures.peakKiB = after.ru_maxrss;
    g_figures.stored = CountStoredForecasts();
    state.SetIterationTime(g_figures.wallSeconds);
  }
  state.counters["locations"] = kLocations;
  state.counters["stored"] = g_figures.stored;
  state.counters["cpu_ms_per_location"] = g_figures.cpuSeconds * 1000.0 / kLocations;
  state.counters["peak_MiB"] = (double)g_figures.peakKiB / 1024.0;
}

}  // namespace

BENCHMARK(BM_ManualRun200Locations)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  g_root = nvbench::DeviceRootPath();
  if (!StartServer()) {
    std::fprintf(stderr, "the local forecast server did not start\n");
    return 1;
  }
  if (!SetUpDevice()) {
    std::fprintf(stderr, "the device could not be set up\n");
    StopServer();
    return 1;
  }
  std::printf("%d locations, each a 50 KiB forecast page from http://127.0.0.1:%d/\n", kLocations, g_port);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopServer();
  std::printf("nvupdater /manualdownload: exit %u, %d of %d forecasts stored\n", (unsigned)g_figures.exitCode,
              g_figures.stored, kLocations);
  std::printf("wall time %.1f s, CPU time %.1f ms per location (%.2f s in all), peak memory %.1f MiB\n",
              g_figures.wallSeconds, g_figures.cpuSeconds * 1000.0 / kLocations, g_figures.cpuSeconds,
              (double)g_figures.peakKiB / 1024.0);
  return 0;
}
