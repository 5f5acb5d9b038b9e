// Delivery time of a broadcast between two programs of the device: this program broadcasts a
// registered message to every top-level window; the other program answers each one by posting a
// reply to this program's window. One iteration is one broadcast and its reply (two deliveries).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/window/window.h"

namespace {

UINT g_ping = 0;
UINT g_pong = 0;

LRESULT CALLBACK AnswerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == g_ping && wParam != (WPARAM)HandleToWindowId(hwnd)) {
    PostMessageW(WindowIdToHandle((DWORD)wParam), g_pong, 0, lParam);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK SenderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(const WCHAR* cls, const WCHAR* title, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls;
  RegisterClassW(&wc);
  return CreateWindowExW(0, cls, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

void RegisterMessages() {
  g_ping = RegisterWindowMessageW(u"NvBench Ping");
  g_pong = RegisterWindowMessageW(u"NvBench Pong");
}

int AnswerChild() {
  RegisterMessages();
  MakeWindow(u"NvBenchAnswer", u"NvBenchAnswer", AnswerProc);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

void BM_BroadcastRoundTripBetweenPrograms(benchmark::State& state) {
  RegisterMessages();
  HWND own = MakeWindow(u"NvBenchSender", u"NvBenchSender", SenderProc);
  std::u16string program = nvbench::InstallSelf("answer.exe");
  std::u16string cmd = u"benchchild:answer";
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &pi)) {
    state.SkipWithError("the answering program did not start");
    return;
  }
  while (!FindWindowW(u"NvBenchAnswer", u"NvBenchAnswer")) Sleep(1);

  LPARAM seq = 0;
  for (auto _ : state) {
    ++seq;
    PostMessageW(HWND_BROADCAST, g_ping, (WPARAM)HandleToWindowId(own), seq);
    MSG m;
    for (;;) {
      if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
      if (m.message == g_pong && m.lParam == seq) break;
      // Our own copy of the broadcast and anything else: not part of the measurement.
    }
  }
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  if (pi.hThread && pi.hThread != pi.hProcess) CloseHandle(pi.hThread);
  DestroyWindow(own);
}
BENCHMARK(BM_BroadcastRoundTripBetweenPrograms)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strncmp(argv[1], "benchchild:", 11) == 0) {
    nvk::InitProcess(argc, argv);
    return AnswerChild();
  }
  nvbench::MakeTemporaryDevice(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
