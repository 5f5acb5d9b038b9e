// The download engine against curl: 200 pages of 50 KiB from a local HTTP server, fetched one
// after another through CDownloadHandler::DownloadPage (with the calling thread pumping its
// messages while it waits for the network, as the updater does), by runs of curl's
// command line over the same 200 addresses and by a plain libcurl loop. Prints the engine's
// ratio to each.
//
// The engine keeps its connection from page to page, as a program does. Its yardsticks, in the
// same run: curl with its one kept-alive connection for all pages, and a plain libcurl multi loop
// keeping its connection (the library the engine is built on, with nothing of the engine's around
// it); curl with one connection per page (HTTP/1.0) is shown beside them. The plain loop sends
// the engine's request lines (its User-Agent, "Pragma: no-cache", "Accept: */*"), so that the
// server reads and answers the same requests from both and the difference is the clients' own.
//
// The four clients run in rounds, in a new random order each round, so that a change of the
// machine's load falls on all of them alike; min and median of each are printed. Beside the wall
// times it prints the CPU time each client spent (every thread of the process for the engine;
// curl's from its reaped process), since on a busy machine the wall time says
// more about the other programs than about the client.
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
#include "fetch/download/DownloadHandler.h"
#include "fetch/download/VersionCheck.h"
#include "platform/kernel/process_init.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/peers/plain_fetch.h"
#include "platform/text/wtext.h"

extern char** environ;

namespace {

const int kPages = 200;
const size_t kPageSize = 50 * 1024;

std::filesystem::path g_root;
peers::Peer g_server;
int g_port = 0;
std::vector<double> g_engineSeconds, g_curlSeconds, g_curlPerPageSeconds, g_plainSeconds;
std::vector<double> g_engineCpu, g_curlCpu, g_curlPerPageCpu, g_plainCpu;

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

void RunEngine(CDownloadHandler& handler, const std::vector<std::u16string>& urls, std::string* error) {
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
    if (!ok || status != 200 || length != kPageSize) *error = "a page did not arrive whole";
    delete[] data;
  }
  g_engineCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpuStart);
  g_engineSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void RunPlainLoop(peers::PlainFetch& loop, const std::vector<std::string>& urls, std::string* error) {
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds(RUSAGE_SELF);
  if (loop.FetchAll(urls, kPageSize) != (int)urls.size()) *error = "a page of the plain loop did not arrive whole";
  g_plainCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpuStart);
  g_plainSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// One run of curl over the 200 addresses, each written to /dev/null. By default curl keeps one
// connection for all of them; with HTTP/1.0 it opens one per page.
// The server, the bench's only other child, runs on, so the reaped children's CPU time is curl's.
void RunCurl(bool connectionPerPage, std::vector<double>* seconds, std::vector<double>* cpu, std::string* error) {
  std::string glob = "http://127.0.0.1:" + std::to_string(g_port) + "/page/[0-" + std::to_string(kPages - 1) + "]";
  std::vector<const char*> argv = {"curl", "--silent", "--fail", "--output", "/dev/null"};
  if (connectionPerPage) argv.push_back("--http1.0");
  argv.push_back(glob.c_str());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds(RUSAGE_CHILDREN);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0) {
    *error = "curl could not be started";
    return;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  cpu->push_back(CpuSeconds(RUSAGE_CHILDREN) - cpuStart);
  seconds->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) *error = "curl failed";
}

// One round: each client once, in a random order.
void BM_EngineAndCurlInterleaved(benchmark::State& state) {
  std::vector<std::u16string> urls;
  std::vector<std::string> plainUrls;
  for (int i = 0; i < kPages; ++i) {
    plainUrls.push_back(PageUrl(i));
    urls.push_back(nvtext::FromUtf8(plainUrls.back()));
  }
  CDownloadHandler handler;
  // The lines the engine adds to a direct GET, in its order (after Host).
  peers::PlainFetch plainLoop(nvtext::ToUtf8(NV_SUITE_USER_AGENT), {"Pragma: no-cache", "Accept: */*"});
  std::mt19937 random(std::random_device{}());
  for (auto _ : state) {
    int order[] = {0, 1, 2, 3};
    std::shuffle(std::begin(order), std::end(order), random);
    std::string error;
    for (int client : order) {
      if (client == 0) RunEngine(handler, urls, &error);
      if (client == 1) RunCurl(true, &g_curlPerPageSeconds, &g_curlPerPageCpu, &error);
      if (client == 2) RunCurl(false, &g_curlSeconds, &g_curlCpu, &error);
      if (client == 3) RunPlainLoop(plainLoop, plainUrls, &error);
    }
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["pages"] = kPages;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Min(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

// Rounds enough for a steady median: on a shared machine whole rounds of one client run slow now
// and then, and among nine a few of them moved the median by a fifth.
BENCHMARK(BM_EngineAndCurlInterleaved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(25);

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
  // Every page of every client reached the server (a figure of pages that never left would
  // flatter its client).
  std::u16string countUrl = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(g_port) + "/count");
  WCHAR* count = nullptr;
  DWORD countLength = 0, countStatus = 0;
  CDownloadPageRequest countRequest;
  countRequest.url = countUrl.c_str();
  countRequest.accessType = kAccessTypeDirect;
  countRequest.data = &count;
  countRequest.length = &countLength;
  countRequest.status = &countStatus;
  if (CDownloadHandler().DownloadPage(countRequest) && count) {
    std::printf("the server served %s pages (%zu rounds of 4 x %d)\n", nvtext::ToUtf8(count).c_str(),
                g_engineSeconds.size(), kPages);
  }
  delete[] count;
  StopServer();
  auto print = [](const char* who, const std::vector<double>& wall, const std::vector<double>& cpu) {
    std::printf("%-40s wall min %7.1f ms, median %7.1f ms; CPU min %7.1f ms, median %7.1f ms\n", who,
                Min(wall) * 1000.0, Median(wall) * 1000.0, Min(cpu) * 1000.0, Median(cpu) * 1000.0);
  };
  std::printf("%zu interleaved rounds\n", g_engineSeconds.size());
  print("CDownloadHandler (every thread)", g_engineSeconds, g_engineCpu);
  print("curl, one connection per page", g_curlPerPageSeconds, g_curlPerPageCpu);
  print("curl, one connection for all pages", g_curlSeconds, g_curlCpu);
  print("plain libcurl multi loop, one connection", g_plainSeconds, g_plainCpu);
  auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
  auto compare = [&](const char* against, const std::vector<double>& wall, const std::vector<double>& cpu) {
    std::printf("engine / %s: wall min %.2fx, median %.2fx; CPU min %.2fx, median %.2fx\n", against,
                ratio(Min(g_engineSeconds), Min(wall)), ratio(Median(g_engineSeconds), Median(wall)),
                ratio(Min(g_engineCpu), Min(cpu)), ratio(Median(g_engineCpu), Median(cpu)));
  };
  compare("curl with one connection for all pages (goal: at most 1.0x)", g_curlSeconds, g_curlCpu);
  compare("plain libcurl multi loop (goal: at most 1.2x)", g_plainSeconds, g_plainCpu);
  compare("curl with one connection per page", g_curlPerPageSeconds, g_curlPerPageCpu);
  return 0;
}
