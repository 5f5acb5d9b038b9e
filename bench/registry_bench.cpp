// Registry value reads and writes through the platform's registry, alone and while another
// program of the device writes into the same key.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/plain_upsert.h"

namespace {

const WCHAR kKey[] = u"SOFTWARE\\Quelmor\\Nimbova\\Bench";

HKEY OpenBenchKey() {
  HKEY key = nullptr;
  DWORD disposition = 0;
  RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition);
  return key;
}

// Reads and writes of one value through a key kept open, alone and with a writer meanwhile.
void ReadDwordOpenKey(benchmark::State& state) {
  HKEY key = OpenBenchKey();
  DWORD v = 42;
  RegSetValueExW(key, u"Value", 0, REG_DWORD, (const BYTE*)&v, sizeof v);
  for (auto _ : state) {
    DWORD out = 0, type = 0, size = sizeof out;
    RegQueryValueExW(key, u"Value", nullptr, &type, (BYTE*)&out, &size);
    benchmark::DoNotOptimize(out);
  }
  RegCloseKey(key);
}

void WriteDword(benchmark::State& state) {
  HKEY key = OpenBenchKey();
  DWORD v = 0;
  for (auto _ : state) {
    ++v;
    RegSetValueExW(key, u"Written", 0, REG_DWORD, (const BYTE*)&v, sizeof v);
  }
  RegCloseKey(key);
}

void BM_ReadDwordOpenKey(benchmark::State& state) {
  ReadDwordOpenKey(state);
}
BENCHMARK(BM_ReadDwordOpenKey);

// What the suite's helpers do for every value: open the key, read, close.
void BM_ReadDwordOpenReadClose(benchmark::State& state) {
  HKEY key = OpenBenchKey();
  DWORD v = 42;
  RegSetValueExW(key, u"Value", 0, REG_DWORD, (const BYTE*)&v, sizeof v);
  RegCloseKey(key);
  for (auto _ : state) {
    HKEY k = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k);
    DWORD out = 0, type = 0, size = sizeof out;
    RegQueryValueExW(k, u"Value", nullptr, &type, (BYTE*)&out, &size);
    RegCloseKey(k);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ReadDwordOpenReadClose);

void BM_WriteDword(benchmark::State& state) {
  WriteDword(state);
}
BENCHMARK(BM_WriteDword);

// The peer of a DWORD write: the same small write as a plain SQLite upsert, with the store's
// durability, in a database of its own inside the device root.
void BM_PlainSqliteUpsert(benchmark::State& state) {
  auto peer = peers::PlainUpsert::Open(nvbench::DeviceRootPath() + "/plain.db");
  if (!peer) {
    state.SkipWithError("cannot open the plain database");
    return;
  }
  uint32_t v = 0;
  for (auto _ : state) {
    if (!peer->Write("Written", ++v)) state.SkipWithError("upsert failed");
  }
}
BENCHMARK(BM_PlainSqliteUpsert);

void BM_WriteString(benchmark::State& state) {
  HKEY key = OpenBenchKey();
  const WCHAR text[] = u"2026/12/14 10:00:00|12.5|3|Partly cloudy|1013.2|||";
  for (auto _ : state) {
    RegSetValueExW(key, u"Record", 0, REG_SZ, (const BYTE*)text, sizeof text);
  }
  RegCloseKey(key);
}
BENCHMARK(BM_WriteString);

// Another program of the device writes into the same key as fast as it can meanwhile.
class WithWriter : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    std::u16string program = nvbench::InstallSelf("regwriter.exe");
    std::u16string cmd = u"benchchild:writer";
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &pi)) {
      abort();
    }
    child_ = pi.hProcess;
    if (pi.hThread && pi.hThread != pi.hProcess) CloseHandle(pi.hThread);
    // The writer announces itself by creating its value.
    HKEY key = OpenBenchKey();
    for (;;) {
      DWORD out = 0, type = 0, size = sizeof out;
      if (RegQueryValueExW(key, u"Writer", nullptr, &type, (BYTE*)&out, &size) == ERROR_SUCCESS) break;
      Sleep(1);
    }
    RegCloseKey(key);
  }
  void TearDown(const benchmark::State&) override {
    TerminateProcess(child_, 0);
    WaitForSingleObject(child_, 5000);
    CloseHandle(child_);
  }

 private:
  HANDLE child_ = nullptr;
};

BENCHMARK_DEFINE_F(WithWriter, ReadDwordOpenKey)(benchmark::State& state) {
  ReadDwordOpenKey(state);
}
BENCHMARK_REGISTER_F(WithWriter, ReadDwordOpenKey);

BENCHMARK_DEFINE_F(WithWriter, WriteDword)(benchmark::State& state) {
  WriteDword(state);
}
BENCHMARK_REGISTER_F(WithWriter, WriteDword);

int WriterChild() {
  HKEY key = OpenBenchKey();
  for (DWORD v = 0;; ++v) {
    RegSetValueExW(key, u"Writer", 0, REG_DWORD, (const BYTE*)&v, sizeof v);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strncmp(argv[1], "benchchild:", 11) == 0) {
    nvk::InitProcess(argc, argv);
    return WriterChild();
  }
  nvbench::MakeTemporaryDevice(argc, argv);
  // A write is only worth reading beside its yardstick measured in the same run: the repetitions
  // of every benchmark are interleaved at random, unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  bool given = false;
  for (int i = 1; i < argc; ++i)
    given = given || strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
  if (!given) args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
