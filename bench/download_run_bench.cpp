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
#include "bench/updater_device.h"
#include "platform/kernel/process_init.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"
#include "fetch/download/ConnectionManager.h"

namespace {

const int kLocations = 200;
const char kFixtures[] = NV_SOURCE_DIR "/updater/engine/tests/fixtures/run";

peers::Peer g_server;
int g_port = 0;

bool StartServer() { return peers::StartHttpServer(&g_server, &g_port); }

void StopServer() { g_server.Stop(); }

bool SetUpDevice() {
  if (!nvbench::SetUpUpdaterDevice(std::string(kFixtures) + "/forecast.cwf")) return false;
  const std::string base = "127.0.0.1:" + std::to_string(g_port);
  bool ok = nvbench::SetCheckPages(nvtext::FromUtf8("http://" + base + "/one"));
  for (int number = 1; number <= kLocations && ok; ++number)
    ok = nvbench::AddTemplateLocation(number, base + "/big/loc" + std::to_string(number));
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
    if (!CreateProcessW(nvbench::kUpdaterPath, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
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
