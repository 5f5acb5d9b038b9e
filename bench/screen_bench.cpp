// The device screen's two costs that people feel: a full repaint of a VGA (480 x 640) screen
// with text and pictures, in milliseconds; and a tap from the driver to the window procedure of
// another program, answered once that program is idle again, in microseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/bench_device.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace {

// Runs the program in two roles: the benchmark process, and a child started with a benchchild:
// argument that owns the window to be tapped. The paint run stores the screen size and resolution
// in the registry before it first asks for a device context, then fills g_picture, from which
// PaintProc copies on each paint. The tap run finds the child's window by process id, posts input
// steps to it and waits for each answer on a named event.
void SetDword(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

HDC g_picture = nullptr;

// A picture to draw: a 120 x 90 bitmap of coloured bands.
void MakePicture() {
  HDC screen = GetDC(nullptr);
  g_picture = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 120, 90);
  // A new memory DC holds only a 1 x 1 bitmap, so this one must be selected before the bands are
  // filled.
  SelectObject(g_picture, bm);
  for (int i = 0; i < 9; ++i) {
    RECT band{0, i * 10, 120, i * 10 + 10};
    // With i from 0 to 8 the components stay within a byte: the last band is RGB(224, 31, 128).
    HBRUSH b = CreateSolidBrush(RGB(i * 28, 255 - i * 28, 128));
    FillRect(g_picture, &band, b);
    DeleteObject(b);
  }
  ReleaseDC(nullptr, screen);
}

LRESULT CALLBACK PaintProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Erasing also goes to the default procedure, which fills the window with the class's white
  // brush, so that fill is part of the measured repaint.
  if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  SetBkMode(dc, TRANSPARENT);
  LOGFONTW lf{};
  // A negative height asks for the character height without internal leading; 24 pixels at 192 dpi
  // are 9 points.
  lf.lfHeight = -24;
  lf.lfWeight = FW_NORMAL;
  std::memcpy(lf.lfFaceName, u"Tahoma", sizeof u"Tahoma");
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  for (int i = 0; i < 4; ++i) {
    // Index 3 lands at (260, 140), the lower right of a 2 x 2 grid.
    BitBlt(dc, 20 + (i % 2) * 240, 20 + (i / 2) * 120, 120, 90, g_picture, 0, 0, SRCCOPY);
  }
  StretchBlt(dc, 0, 260, 480, 120, g_picture, 0, 0, 120, 90, SRCCOPY);
  for (int line = 0; line < 10; ++line) {
    static const WCHAR text[] = u"Tuesday 14 Dec  Partly cloudy  12\u00B0 / 4\u00B0  SW 15 km/h";
    TextOutW(dc, 10, 390 + line * 24, text, (int)(sizeof text / sizeof text[0]) - 1);
  }
  // The font must be out of the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  EndPaint(hwnd, &ps);
  return 0;
}

void BM_FullScreenRepaintVga(benchmark::State& state) {
  SetDword(u"ScreenWidth", 480);
  SetDword(u"ScreenHeight", 640);
  SetDword(u"DpiX", 192);
  SetDword(u"DpiY", 192);
  MakePicture();
  WNDCLASSW wc{};
  wc.lpfnWndProc = PaintProc;
  wc.lpszClassName = u"NvBenchPaint";
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowW(u"NvBenchPaint", u"paint", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
                            nullptr, nullptr);
  for (auto _ : state) {
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sends WM_PAINT straight to PaintProc and returns after it, so no message loop is needed. It
    // does nothing without an invalid region, hence the invalidation in each iteration.
    UpdateWindow(hwnd);
  }
  DestroyWindow(hwnd);
}
BENCHMARK(BM_FullScreenRepaintVga)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a tap in another program --------------------------------------------------------------

LRESULT CALLBACK TapProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) return 0;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int TapChild() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = TapProc;
  wc.lpszClassName = u"NvBenchTap";
  RegisterClassW(&wc);
  CreateWindowW(u"NvBenchTap", u"NvBenchTap", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  // Nothing here posts a quit message; the parent ends this process with TerminateProcess.
  return 0;
}

// One step as the driver hands it over: posted, then answered once the program is idle.
bool Step(HWND target, UINT request, uint64_t action, DWORD id) {
  std::u16string name = u"NvDevice Input ";
  for (char c : std::to_string(id)) name.push_back((char16_t)c);
  // Created before the post, so that a quick answer is not missed; being manual-reset, it stays
  // signalled until the wait sees it.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  // The action sits above bit 31, so LPARAM must be 64 bits wide: action 3 gives 0x300640096.
  LPARAM packed = (LPARAM)((action << 32) | (100u << 16) | 150u);
  bool ok = PostMessageW(target, request, id, packed) && WaitForSingleObject(done, 10000) == WAIT_OBJECT_0;
  CloseHandle(done);
  return ok;
}

void BM_TapFromTheDriverToTheWindowProcedure(benchmark::State& state) {
  std::u16string program = nvbench::InstallSelf("tap.exe");
  std::u16string cmd = u"benchchild:tap";
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &pi)) {
    state.SkipWithError("the tapped program did not start");
    return;
  }
  // The window of this run's program: one of an earlier run may still be on record.
  std::pair<DWORD, HWND> found{pi.dwProcessId, nullptr};
  while (!found.second) {
    EnumWindows(
        [](HWND hwnd, LPARAM l) -> BOOL {
          auto* f = reinterpret_cast<std::pair<DWORD, HWND>*>(l);
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          // Enumeration goes on after a match, so the last window of the process is the one kept.
          if (pid == f->first) f->second = hwnd;
          return TRUE;
        },
        (LPARAM)&found);
    if (!found.second) Sleep(1);
  }
  HWND target = found.second;
  // The same string yields the same message number in every process.
  UINT request = RegisterWindowMessageW(u"NvDevice Input");
  DWORD id = 1;
  for (auto _ : state) {
    // An iteration is two round trips, with ids 3 and 5 first. Fresh ids give each step its own
    // event name.
    if (!Step(target, request, 1, id += 2) || !Step(target, request, 3, id += 2)) {
      state.SkipWithError("the tap was not answered");
      break;
    }
  }
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}
BENCHMARK(BM_TapFromTheDriverToTheWindowProcedure)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must come before the device is made, so that the child does not create another one. Only the
  // 11 characters of the prefix are compared.
  if (argc >= 2 && strncmp(argv[1], "benchchild:", 11) == 0) {
    nvk::InitProcess(argc, argv);
    return TapChild();
  }
  nvbench::MakeTemporaryDevice(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
