// The memory of the real nvupdater while it waits, read from /proc: resident, proportional,
// private (clean + dirty, pages no other process maps), anonymous, the resident pages of the ICU
// and TLS libraries, and which TLS libraries are mapped at all. Two moments: just after start
// (the run's connection check page stalls, so curl is set up and nothing else has happened) and
// after one location's forecast page was downloaded and stored (the second location's page
// stalls). The yardstick, in the same rounds in a random order: /bin/sleep, a trivial C program
// linked to the C library alone. Runs in a temporary device of its own.
//
// Pages of a shared library count as private only while no other process of the machine has them
// in memory, so the private figure moves with what else runs; the libraries' resident figures do
// not, nor does the resident memory outside shared libraries (the program's own: its heaps, stacks,
// program file and the files it maps). Usage: bench_updater_memory [rounds] [--maps] [--dump FOLDER] (--maps lists the largest
// mappings of the last round of each kind; --dump copies each updater's whole smaps into FOLDER).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "bench/updater_device.h"
#include "core/registry/Registry.h"
#include "core/text/TextHelpers.h"
#include "fetch/download/ConnectionManager.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"

extern char** environ;

namespace {

const char kFixtures[] = NV_SOURCE_DIR "/updater/engine/tests/fixtures/run";

peers::Peer g_server;
int g_port = 0;

// One GET on the local server; the body, or "" when the server could not be reached. The bench
// talks to it over a plain socket so that it touches none of the updater's libraries' pages
// itself (a page two processes have in memory is no longer private to either).
std::string Get(const std::string& path) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return "";
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)g_port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(s, (sockaddr*)&a, sizeof a) == 0) {
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(s, request.data(), request.size()) == (ssize_t)request.size()) {
      char buf[4096];
      ssize_t n;
      while ((n = read(s, buf, sizeof buf)) > 0) answer.append(buf, (size_t)n);
    }
  }
  close(s);
  size_t body = answer.find("\r\n\r\n");
  return body == std::string::npos ? "" : answer.substr(body + 4);
}

bool SetCheckPages(const std::string& path) {
  return nvbench::SetCheckPages(nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(g_port) + path));
}

bool AddLocation(int number, const std::string& mode) {
  return nvbench::AddTemplateLocation(
      number, "127.0.0.1:" + std::to_string(g_port) + "/" + mode + "/loc" + std::to_string(number));
}

bool SetUpDevice() {
  // The first location's page comes at once, the second's never: the run waits on it.
  return nvbench::SetUpUpdaterDevice(std::string(kFixtures) + "/forecast.cwf") && AddLocation(1, "big") &&
         AddLocation(2, "stall");
}

// ---- Reading /proc ------------------------------------------------------------------------------

struct Memory {
  double rss = 0, pss = 0, priv = 0, anon = 0;  // KiB
  double icu = 0, tls = 0;                      // resident KiB of those libraries
  double own = 0;                               // resident KiB outside shared libraries
  std::string tlsMapped;                        // the TLS libraries mapped, by file name
  std::vector<std::pair<double, std::string>> largest;
};

bool IsTlsLibrary(const std::string& name) {
  for (const char* lib : {"libssl.", "libcrypto.", "libgnutls", "libnettle.", "libhogweed.", "libgmp."})
    if (name.rfind(lib, 0) == 0) return true;
  return false;
}

double Field(const std::string& line) {
  double value = 0.0;
  size_t used = 0;
  // The figure goes on with its unit ("kB").
  (void)ScanLeadingRealNumber(line.c_str() + line.find(':') + 1, 0.0, 1e18, &value, &used);
  return value;
}

Memory ReadMemory(pid_t pid) {
  Memory m;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Rss:", 0) == 0) m.rss = Field(line);
    if (line.rfind("Pss:", 0) == 0) m.pss = Field(line);
    if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0) m.priv += Field(line);
    if (line.rfind("Anonymous:", 0) == 0) m.anon = Field(line);
  }
  // Per mapping: a header line "start-end perms offset dev inode [path]" then "Key: value kB" lines.
  std::map<std::string, double> byFile;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string current;
  for (std::string line; std::getline(smaps, line);) {
    if (!line.empty() && std::isxdigit((unsigned char)line[0]) && line.find('-') < line.find(' ')) {
      std::istringstream in(line);
      std::string range, perms, offset, dev, inode;
      in >> range >> perms >> offset >> dev >> inode;
      std::getline(in, current);
      current.erase(0, current.find_first_not_of(' '));
      if (current.empty()) current = "[anonymous]";
    } else if (line.rfind("Rss:", 0) == 0) {
      byFile[current] += Field(line);
    }
  }
  std::vector<std::string> tls;
  for (const auto& [path, kib] : byFile) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.rfind("libicu", 0) == 0) m.icu += kib;
    if (name.find(".so") == std::string::npos) m.own += kib;
    if (IsTlsLibrary(name)) {
      m.tls += kib;
      std::string base = name.substr(0, name.find(".so"));
      if (std::find(tls.begin(), tls.end(), base) == tls.end()) tls.push_back(base);
    }
    m.largest.emplace_back(kib, path);
  }
  for (const std::string& t : tls) m.tlsMapped += (m.tlsMapped.empty() ? "" : " ") + t;
  std::sort(m.largest.rbegin(), m.largest.rend());
  if (m.largest.size() > 14) m.largest.resize(14);
  return m;
}

// ---- The three kinds of round ---------------------------------------------------------------------

bool g_failed = false;
std::string g_dumpFolder;
int g_dumped = 0;

void DumpSmaps(pid_t pid) {
  if (g_dumpFolder.empty()) return;
  // /proc's files say they are empty, so they are read to their end rather than copied.
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::ofstream out(g_dumpFolder + "/updater-" + std::to_string(++g_dumped) + ".smaps");
  out << in.rdbuf();
}

Memory Yardstick() {
  pid_t pid = 0;
  char sleepPath[] = "/bin/sleep";
  char seconds[] = "60";
  char* argv[] = {sleepPath, seconds, nullptr};
  if (posix_spawn(&pid, sleepPath, nullptr, nullptr, argv, environ) != 0) {
    g_failed = true;
    return {};
  }
  // Until exec has happened /proc shows this program's copy; sleep then waits in nanosleep.
  std::string exe;
  for (int i = 0; i < 2000 && exe != sleepPath; ++i) {
    usleep(1000);
    std::error_code ec;
    exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  }
  usleep(20000);
  Memory m = ReadMemory(pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return m;
}

// Starts the updater, waits until the server says the page it must stall on has begun, reads its
// memory and ends it.
Memory Updater(const std::string& waitPath) {
  std::u16string commandLine = u"/manualdownload";
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nvbench::kUpdaterPath, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
    g_failed = true;
    return {};
  }
  if (Get(waitPath) != "ok") {
    std::fprintf(stderr, "the updater never reached %s\n", waitPath.c_str());
    g_failed = true;
  }
  // The waiting thread is in its receive by now; what it allocated on the way is in place.
  usleep(50000);
  Memory m = ReadMemory((pid_t)pi.dwProcessId);
  DumpSmaps((pid_t)pi.dwProcessId);
  TerminateProcess(pi.hProcess, 1);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return m;
}

int g_stallsBegun = 0;
int g_forecastsBegun = 0;

Memory AfterStart() {
  if (!SetCheckPages("/stall-for?ms=120000")) g_failed = true;
  return Updater("/stalls/began/" + std::to_string(++g_stallsBegun));
}

Memory AfterDownload() {
  if (!SetCheckPages("/one")) g_failed = true;
  g_forecastsBegun += 2;
  return Updater("/wait/" + std::to_string(g_forecastsBegun));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void Report(const char* kind, const std::vector<Memory>& rounds, bool maps) {
  auto column = [&](double Memory::*field) {
    std::vector<double> v;
    for (const Memory& m : rounds) v.push_back(m.*field / 1024.0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%6.2f %6.2f", v.empty() ? 0 : *std::min_element(v.begin(), v.end()), Median(v));
    return std::string(buf);
  };
  std::printf("%-16s %s  %s  %s  %s  %s  %s  %s  %s\n", kind, column(&Memory::rss).c_str(),
              column(&Memory::pss).c_str(), column(&Memory::priv).c_str(), column(&Memory::anon).c_str(),
              column(&Memory::own).c_str(), column(&Memory::icu).c_str(), column(&Memory::tls).c_str(),
              rounds.empty() ? "" : rounds.back().tlsMapped.c_str());
  if (!maps || rounds.empty()) return;
  for (const auto& [kib, path] : rounds.back().largest) std::printf("    %8.0f KiB  %s\n", kib, path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  bool maps = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--maps") == 0)
      maps = true;
    else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
      g_dumpFolder = argv[++i];
    else
      (void)ScanWholeNumber(argv[i], 1, 100000, &rounds);
  }
  nvbench::MakeTemporaryDevice(argc, argv);
  if (!peers::StartHttpServer(&g_server, &g_port)) {
    std::fprintf(stderr, "the local server did not start\n");
    return 1;
  }
  if (!SetUpDevice()) {
    std::fprintf(stderr, "the device could not be set up\n");
    g_server.Stop();
    return 1;
  }
  std::vector<Memory> yardstick, started, downloaded;
  std::mt19937 random(std::random_device{}());
  for (int r = 0; r < rounds && !g_failed; ++r) {
    std::vector<int> order = {0, 1, 2};
    std::shuffle(order.begin(), order.end(), random);
    for (int kind : order) {
      if (kind == 0) yardstick.push_back(Yardstick());
      if (kind == 1) started.push_back(AfterStart());
      if (kind == 2) downloaded.push_back(AfterDownload());
    }
  }
  g_server.Stop();
  std::printf("%d rounds; MiB, min and median of each\n", rounds);
  std::printf("%-16s %13s  %13s  %13s  %13s  %13s  %13s  %13s  %s\n", "", "resident", "proportional",
              "private", "anonymous", "outside libs", "ICU resident", "TLS resident", "TLS libraries mapped");
  Report("sleep (yardstick)", yardstick, maps);
  Report("updater started", started, maps);
  Report("after download", downloaded, maps);
  return g_failed ? 1 : 0;
}
