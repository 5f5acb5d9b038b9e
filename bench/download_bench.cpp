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
// machine's load falls on all of them alike; min and median of each are printed. A second set of
// rounds runs the engine and the plain loop alone, in a random order each round: in the rounds of
// four the process sleeps while curl's runs take their turn, and on a virtual machine the clients
// that follow run slower (in a trial, a sleep of 150 ms in place of curl's runs slowed both by
// about a third, a busy loop as long did not), the engine, with more work of its own in
// user space (its pages as UTF-16, its handles), a little more than the loop. Both sets are
// printed. Beside the wall times it prints the CPU time each client spent (every thread of the
// process for the engine; curl's from its reaped process), since on a busy machine the wall time
// says more about the other programs than about the client.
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
// The times of one client, wall and CPU, one entry a round.
struct Times {
  std::vector<double> wall, cpu;
};
Times g_engine, g_curl, g_curlPerPage, g_plain;
// The rounds of the engine and the plain loop alone.
Times g_pairEngine, g_pairPlain;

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

void RunEngine(CDownloadHandler& handler, const std::vector<std::u16string>& urls, Times* times, std::string* error) {
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds(RUSAGE_SELF);
  for (const std::u16string& url : urls) {
    WCHAR* data = nullptr;
    DWORD length = 0, status = 0;
    int elapsed = 0;
    CDownloadPageRequest request(Deadline::In(60000));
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
  times->cpu.push_back(CpuSeconds(RUSAGE_SELF) - cpuStart);
  times->wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void RunPlainLoop(peers::PlainFetch& loop, const std::vector<std::string>& urls, Times* times, std::string* error) {
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds(RUSAGE_SELF);
  if (loop.FetchAll(urls, kPageSize) != (int)urls.size()) *error = "a page of the plain loop did not arrive whole";
  times->cpu.push_back(CpuSeconds(RUSAGE_SELF) - cpuStart);
  times->wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// One run of curl over the 200 addresses, each written to /dev/null. By default curl keeps one
// connection for all of them; with HTTP/1.0 it opens one per page.
// The server, the bench's only other child, runs on, so the reaped children's CPU time is curl's.
void RunCurl(bool connectionPerPage, Times* times, std::string* error) {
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
  times->cpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpuStart);
  times->wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) *error = "curl failed";
}

// The addresses and clients both sets of rounds use.
struct Clients {
  std::vector<std::u16string> urls;
  std::vector<std::string> plainUrls;
  CDownloadHandler handler;
  // The lines the engine adds to a direct GET, in its order (after Host).
  peers::PlainFetch plainLoop{nvtext::ToUtf8(NV_SUITE_USER_AGENT), {"Pragma: no-cache", "Accept: */*"}};
  std::mt19937 random{std::random_device{}()};

  Clients() {
    for (int i = 0; i < kPages; ++i) {
      plainUrls.push_back(PageUrl(i));
      urls.push_back(nvtext::FromUtf8(plainUrls.back()));
    }
  }
};

// Runs the clients named (0 the engine, 1 curl with a connection per page, 2 curl keeping its
// connection, 3 the plain loop) once a round, in a new random order each round.
void RunRounds(benchmark::State& state, std::vector<int> order, Times* engine, Times* plain) {
  Clients clients;
  for (auto _ : state) {
    std::shuffle(order.begin(), order.end(), clients.random);
    std::string error;
    for (int client : order) {
      if (client == 0) RunEngine(clients.handler, clients.urls, engine, &error);
      if (client == 1) RunCurl(true, &g_curlPerPage, &error);
      if (client == 2) RunCurl(false, &g_curl, &error);
      if (client == 3) RunPlainLoop(clients.plainLoop, clients.plainUrls, plain, &error);
    }
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["pages"] = kPages;
}

void BM_EngineAndCurlInterleaved(benchmark::State& state) { RunRounds(state, {0, 1, 2, 3}, &g_engine, &g_plain); }

void BM_EngineAndPlainLoopAlone(benchmark::State& state) { RunRounds(state, {0, 3}, &g_pairEngine, &g_pairPlain); }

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
BENCHMARK(BM_EngineAndPlainLoopAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(25);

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
  CDownloadPageRequest countRequest(Deadline::In(60000));
  countRequest.url = countUrl.c_str();
  countRequest.accessType = kAccessTypeDirect;
  countRequest.data = &count;
  countRequest.length = &countLength;
  countRequest.status = &countStatus;
  if (CDownloadHandler().DownloadPage(countRequest) && count) {
    std::printf("the server served %s pages (%zu rounds of 4 x %d and %zu of 2 x %d)\n", nvtext::ToUtf8(count).c_str(),
                g_engine.wall.size(), kPages, g_pairEngine.wall.size(), kPages);
  }
  delete[] count;
  StopServer();
  auto print = [](const char* who, const Times& t) {
    std::printf("%-40s wall min %7.1f ms, median %7.1f ms; CPU min %7.1f ms, median %7.1f ms\n", who,
                Min(t.wall) * 1000.0, Median(t.wall) * 1000.0, Min(t.cpu) * 1000.0, Median(t.cpu) * 1000.0);
  };
  auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
  auto compare = [&](const Times& engine, const char* against, const Times& t) {
    std::printf("engine / %s: wall min %.2fx, median %.2fx; CPU min %.2fx, median %.2fx\n", against,
                ratio(Min(engine.wall), Min(t.wall)), ratio(Median(engine.wall), Median(t.wall)),
                ratio(Min(engine.cpu), Min(t.cpu)), ratio(Median(engine.cpu), Median(t.cpu)));
  };
  std::printf("%zu rounds of the four clients\n", g_engine.wall.size());
  print("CDownloadHandler (every thread)", g_engine);
  print("curl, one connection per page", g_curlPerPage);
  print("curl, one connection for all pages", g_curl);
  print("plain libcurl multi loop, one connection", g_plain);
  compare(g_engine, "curl with one connection for all pages (goal: at most 1.0x)", g_curl);
  compare(g_engine, "plain libcurl multi loop (goal: at most 1.2x)", g_plain);
  compare(g_engine, "curl with one connection per page", g_curlPerPage);
  std::printf("%zu rounds of the engine and the plain loop alone\n", g_pairEngine.wall.size());
  print("CDownloadHandler (every thread)", g_pairEngine);
  print("plain libcurl multi loop, one connection", g_pairPlain);
  compare(g_pairEngine, "plain libcurl multi loop (goal: at most 1.2x)", g_pairPlain);
  return 0;
}
