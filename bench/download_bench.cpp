// The download engine against curl: 200 pages of 50 KiB from a local HTTP server, fetched one
// after another through CDownloadHandler::DownloadPage (each on its worker thread, with the
// calling thread waiting and pumping its messages, as the updater does) and by one run of curl's
// command line over the same 200 addresses. Prints the ratio of the two times.
//
// Each call of the engine opens a session of its own and shuts its connection down at the end,
// so the engine makes one connection per page; curl is timed both that way (HTTP/1.0) and with
// its one kept-alive connection for all pages. The ratio against the first is the engine's own
// overhead; the second shows what the connection per page costs on top.
//
// Beside the wall times it prints the CPU time each client spent (all of the engine's threads, the
// calling one and the workers; curl's from its reaped process), since on a busy machine the wall
// time says more about the other programs than about the client.
//
// The server is the tests' HTTP server, whose /page/ pages come from memory, so that the figures
// are the clients'. Runs in a temporary device of its own.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "platform/kernel/process_init.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"
#include "updater/engine/download/DownloadHandler.h"

extern char** environ;

namespace {

const int kPages = 200;
const size_t kPageSize = 50 * 1024;

std::filesystem::path g_root;
peers::Peer g_server;
int g_port = 0;
std::vector<double> g_engineSeconds, g_curlSeconds, g_curlPerPageSeconds;
std::vector<double> g_engineCpu, g_curlCpu, g_curlPerPageCpu;

double CpuSeconds(int who) {
  rusage usage = {};
  getrusage(who, &usage);
  return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
         (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
}

bool StartServer() { return peers::StartHttpServer(&g_server, &g_port); }

void StopServer() { g_server.Stop(); }

std::string PageUrl(int i) {
  return "http://127.0.0.1:" + std::to_string(g_port) + "/page/" + std::to_string(i);
}

void BM_DownloadHandler200Pages(benchmark::State& state) {
  std::vector<std::u16string> urls;
  for (int i = 0; i < kPages; ++i) urls.push_back(nvtext::FromUtf8(PageUrl(i)));
  CDownloadHandler handler;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuSeconds(RUSAGE_SELF);
    for (const std::u16string& url : urls) {
      WCHAR* data = nullptr;
      DWORD length = 0, status = 0;
      int elapsed = 0;
      CDownloadPageRequest request;
      request.url = url.c_str();
      request.accessType = kAccessTypeDirect;
      request.timeoutMs = 60000;
      request.data = &data;
      request.length = &length;
      request.status = &status;
      request.elapsedMs = &elapsed;
      bool ok = handler.DownloadPage(request);
      if (!ok || status != 200 || length != kPageSize)
        state.SkipWithError("a page did not arrive whole");
      delete[] data;
    }
    g_engineCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpuStart);
    g_engineSeconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["pages"] = kPages;
}

// One run of curl over the 200 addresses, each written to /dev/null. By default curl keeps one
// connection for all of them; with HTTP/1.0 it opens one per page, as the engine does (each call
// has a session of its own and shuts its connection down at the end).
// The server, the bench's only other child, runs on, so the reaped children's CPU time is curl's.
void RunCurl(benchmark::State& state, bool connectionPerPage, std::vector<double>* seconds,
             std::vector<double>* cpu) {
  std::string glob =
      "http://127.0.0.1:" + std::to_string(g_port) + "/page/[0-" + std::to_string(kPages - 1) + "]";
  std::vector<const char*> argv = {"curl", "--silent", "--fail", "--output", "/dev/null"};
  if (connectionPerPage) argv.push_back("--http1.0");
  argv.push_back(glob.c_str());
  argv.push_back(nullptr);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuSeconds(RUSAGE_CHILDREN);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv.data()), environ) !=
        0) {
      state.SkipWithError("curl could not be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    cpu->push_back(CpuSeconds(RUSAGE_CHILDREN) - cpuStart);
    seconds->push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
  }
  state.counters["pages"] = kPages;
}

void BM_CurlCommandLine200Pages(benchmark::State& state) {
  RunCurl(state, false, &g_curlSeconds, &g_curlCpu);
}
void BM_CurlCommandLine200PagesConnectionPerPage(benchmark::State& state) {
  RunCurl(state, true, &g_curlPerPageSeconds, &g_curlPerPageCpu);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Min(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void PrintCpu(const char* who, const std::vector<double>& cpu) {
  std::printf("CPU time of %s: min %.1f ms, median %.1f ms\n", who, Min(cpu) * 1000.0,
              Median(cpu) * 1000.0);
}

}  // namespace

BENCHMARK(BM_DownloadHandler200Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_CurlCommandLine200Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_CurlCommandLine200PagesConnectionPerPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  g_root = nvbench::DeviceRootPath();
  if (!StartServer()) {
    std::fprintf(stderr, "the local HTTP server did not start\n");
    return 1;
  }
  std::printf("%d pages of %zu bytes from http://127.0.0.1:%d/\n", kPages, kPageSize, g_port);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopServer();
  double engine = Median(g_engineSeconds), curl = Median(g_curlSeconds),
         perPage = Median(g_curlPerPageSeconds);
  if (engine > 0.0)
    std::printf("median of %zu runs: CDownloadHandler %.1f ms\n", g_engineSeconds.size(),
                engine * 1000.0);
  if (engine > 0.0 && perPage > 0.0) {
    std::printf(
        "curl, one connection per page as the engine: %.1f ms, ratio %.2fx (goal: within 1.2x)\n",
        perPage * 1000.0, engine / perPage);
  }
  if (engine > 0.0 && curl > 0.0)
    std::printf("curl, one connection for all pages: %.1f ms, ratio %.2fx\n", curl * 1000.0,
                engine / curl);
  std::printf(
      "wall time min: CDownloadHandler %.1f ms, curl one connection per page %.1f ms, ratio "
      "%.2fx\n",
      Min(g_engineSeconds) * 1000.0, Min(g_curlPerPageSeconds) * 1000.0,
      Min(g_curlPerPageSeconds) > 0.0 ? Min(g_engineSeconds) / Min(g_curlPerPageSeconds) : 0.0);
  PrintCpu("CDownloadHandler (every thread)", g_engineCpu);
  PrintCpu("curl, one connection per page", g_curlPerPageCpu);
  PrintCpu("curl, one connection for all pages", g_curlCpu);
  if (Median(g_curlPerPageCpu) > 0.0)
    std::printf("CPU ratio against curl with one connection per page: median %.2fx, min %.2fx\n",
                Median(g_engineCpu) / Median(g_curlPerPageCpu),
                Min(g_engineCpu) / Min(g_curlPerPageCpu));
  return 0;
}
