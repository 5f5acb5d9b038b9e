// How long a person waits for the settings program's first screen, beside a trivial program on
// the same platform layer started the same way in the same run: from the start of the process
// until its main window exists and answers a message sent to it (its message loop runs, so the
// first screen is drawn). The two are started in turns, each pair several times; the report
// gives the min and median of each and the ratio of the medians (the goal: at most 2).
//
// Runs in a temporary device of its own (removed afterwards, under TMPDIR), with the suite
// installed and one location, so that the settings program never asks for default locations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_child_runs.h"
#include "bench/bench_device.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"

namespace {

constexpr char16_t kSettingsProgram[] = u"\\program files\\quelmor\\nimbova\\Skytune.exe";
constexpr char16_t kTrivialClass[] = u"NvBenchTrivial";
constexpr int kPairs = 7;

LRESULT CALLBACK TrivialProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The yardstick: a window of the device's screen size and its message loop, nothing else.
int TrivialProgram() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = TrivialProc;
  wc.lpszClassName = kTrivialClass;
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  RegisterClassW(&wc);
  HWND window = CreateWindowW(kTrivialClass, u"Trivial", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
  if (!window) return 1;
  UpdateWindow(window);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

// The top-level window of that class made by that process, once there is one.
HWND WindowOf(DWORD processId, LPCWSTR className, HANDLE process) {
  for (;;) {
    HWND window = FindWindowW(className, nullptr);
    DWORD owner = 0;
    if (window) GetWindowThreadProcessId(window, &owner);
    if (window && owner == processId) return window;
    if (WaitForSingleObject(process, 1) == WAIT_OBJECT_0) return nullptr;
  }
}

// Milliseconds from the start of the program until its window answers; the program is ended
// again by the message given. Negative when it did not come up.
double FirstScreenMs(LPCWSTR program, LPCWSTR commandLine, LPCWSTR className, UINT endMessage) {
  std::u16string line = commandLine;
  PROCESS_INFORMATION pi{};
  const auto start = std::chrono::steady_clock::now();
  if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
    return -1.0;
  HWND window = WindowOf(pi.dwProcessId, className, pi.hProcess);
  DWORD_PTR answer = 0;
  const bool answered =
      window && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer) != 0;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (window) PostMessageW(window, endMessage, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return answered ? ms : -1.0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void SettingsStartBesideATrivialProgram(benchmark::State& state) {
  const std::u16string trivial = nvbench::InstallSelf("trivial.exe");
  RegisterWindowMessages();
  std::vector<double> settings, yardstick;
  for (auto _ : state) {
    settings.clear();
    yardstick.clear();
    for (int i = 0; i < kPairs; ++i) {
      const double t = FirstScreenMs(trivial.c_str(), u"benchchild:trivial", kTrivialClass, WM_CLOSE);
      const double s = FirstScreenMs(kSettingsProgram, u"", u"Nimbova Options", m_NV_Msg_ShutdownNow);
      if (t < 0 || s < 0) {
        state.SkipWithError("a program did not show its window");
        return;
      }
      yardstick.push_back(t);
      settings.push_back(s);
    }
  }
  const double ratio = Median(settings) / Median(yardstick);
  state.counters["settings_ms"] = Median(settings);
  state.counters["trivial_ms"] = Median(yardstick);
  state.counters["ratio"] = ratio;
  std::printf("settings program first screen: %s ms; trivial program: %s ms; ratio of medians %.2f (goal <= 2)\n",
              nvbench::MinAndMedian(settings, 1).c_str(), nvbench::MinAndMedian(yardstick, 1).c_str(), ratio);
}
BENCHMARK(SettingsStartBesideATrivialProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strncmp(argv[1], "benchchild:trivial", 18) == 0) {
    nvk::InitProcess(argc, argv);
    return TrivialProgram();
  }
  char* childArgv[] = {argv[0], nullptr};
  nvbench::MakeTemporaryDevice(1, childArgv);
  const std::string install = std::string("'") + NV_BUILD_DIR + "/bin/nvdevice' install --files-only '" +
                              NV_BUILD_DIR + "' >/dev/null 2>&1";
  if (std::system(install.c_str()) != 0) return 1;
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"BNXX0000");
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\BNXX0000", u"CityName", u"Benchtown");
  nvbench::StayOnThisProcessor();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
