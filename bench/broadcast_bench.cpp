// Delivery time of a broadcast between two programs of the device: this program broadcasts a
// registered message to every top-level window; the other program answers each one by posting a
// reply to this program's window. One iteration is one broadcast and its reply (two deliveries).
// A second case keeps a third program stopped (as a debugger or Ctrl-Z would) the whole time: a
// broadcast must cost the same, since no sender may wait for a program that does not read.
// The peer: a Unix datagram round trip between two processes, measured in the same run. The two
// are compared run interleaved, e.g.
//   bench_broadcast_bench --benchmark_filter='BetweenPrograms|UnixDatagram'
//       --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// (the answering program's waiting thread is woken by this program directly, as the datagram's
// reader is: two hand-overs between threads per round trip, as there).
#include <benchmark/benchmark.h>
#include <signal.h>

#include <string>

#include "bench/bench_device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/peers/datagram_echo.h"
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

// Each answering program runs from its own copy: a program file cannot be replaced while it runs.
bool StartAnswer(PROCESS_INFORMATION* pi, const char* copy = "answer.exe") {
  std::u16string program = nvbench::InstallSelf(copy);
  std::u16string cmd = u"benchchild:answer";
  *pi = PROCESS_INFORMATION{};
  return CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, pi) != FALSE;
}

void EndAnswer(PROCESS_INFORMATION& pi) {
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  if (pi.hThread && pi.hThread != pi.hProcess) CloseHandle(pi.hThread);
}

// Counts the answering windows on the device.
BOOL CALLBACK CountAnswer(HWND hwnd, LPARAM lParam) {
  WCHAR title[32];
  if (GetWindowTextW(hwnd, title, 32) > 0 && std::u16string(title) == u"NvBenchAnswer") {
    ++*reinterpret_cast<int*>(lParam);
  }
  return TRUE;
}

void WaitForAnswers(int count) {
  for (;;) {
    int seen = 0;
    EnumWindows(CountAnswer, (LPARAM)&seen);
    if (seen >= count) return;
    Sleep(1);
  }
}

void RoundTrips(benchmark::State& state, HWND own) {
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
}

void BM_BroadcastRoundTripBetweenPrograms(benchmark::State& state) {
  RegisterMessages();
  HWND own = MakeWindow(u"NvBenchSender", u"NvBenchSender", SenderProc);
  PROCESS_INFORMATION pi{};
  if (!StartAnswer(&pi)) {
    state.SkipWithError("the answering program did not start");
    return;
  }
  WaitForAnswers(1);
  RoundTrips(state, own);
  EndAnswer(pi);
  DestroyWindow(own);
}
BENCHMARK(BM_BroadcastRoundTripBetweenPrograms)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same with one more receiver that is stopped throughout. A fixed number of rounds, well
// beyond what the host's socket queue holds, so a sender that waits shows without running for
// hours.
void BM_BroadcastWithAStoppedReceiver(benchmark::State& state) {
  RegisterMessages();
  HWND own = MakeWindow(u"NvBenchSender", u"NvBenchSender", SenderProc);
  PROCESS_INFORMATION stopped{};
  PROCESS_INFORMATION running{};
  if (!StartAnswer(&stopped, "stopped.exe")) {
    state.SkipWithError("the answering program did not start");
    return;
  }
  WaitForAnswers(1);
  kill((pid_t)stopped.dwProcessId, SIGSTOP);
  if (!StartAnswer(&running)) {
    state.SkipWithError("the answering program did not start");
    EndAnswer(stopped);
    return;
  }
  WaitForAnswers(2);
  RoundTrips(state, own);
  EndAnswer(running);
  EndAnswer(stopped);
  DestroyWindow(own);
}
BENCHMARK(BM_BroadcastWithAStoppedReceiver)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(30);

void BM_UnixDatagramRoundTrip(benchmark::State& state) {
  peers::DatagramEcho echo;
  if (!echo.Start()) {
    state.SkipWithError("the answering process did not start");
    return;
  }
  for (auto _ : state) {
    if (!echo.RoundTrip()) state.SkipWithError("round trip failed");
  }
}
BENCHMARK(BM_UnixDatagramRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
