// The package installer's screen while the installer library works (see installer_screen.h).
#include "tools/nvdevice/installer_screen.h"

#include <vector>

#include "platform/display/display.h"
#include "platform/dialog/user_at_screen.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/text/wtext.h"
#include "platform/toolhelp/toolhelp.h"
#include "platform/window/window.h"

namespace nvdevice {
namespace {

constexpr char16_t kClassName[] = u"NvDeviceInstaller";

// A band in the caption's colour with the installer's name across the top, and what it does
// under it: a question the installer library asks (a message box in the middle of the screen)
// shows over the installer's screen, never over a blank one.
void Paint(HWND hwnd, const std::u16string& text) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  const int band = 40 * dpi / 96;
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  RECT top{client.left, client.top, client.right, client.top + band};
  FillRect(dc, &top, GetSysColorBrush(COLOR_ACTIVECAPTION));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  DrawTextW(dc, u"Nimbova Setup", -1, &top, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  RECT below{client.left + 8 * dpi / 96, top.bottom + 12 * dpi / 96, client.right - 8 * dpi / 96,
             top.bottom + 60 * dpi / 96};
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, text.c_str(), -1, &below, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  EndPaint(hwnd, &ps);
}

}  // namespace

InstallerScreen::InstallerScreen(const char* programName, const std::u16string& text) : text_(text) {
  nvdisplay::NameProgramOnHost(programName);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &InstallerScreen::Proc;
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // already there on a second screen of the process
  hwnd_ = CreateWindowW(kClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                        GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, this);
  if (!hwnd_) return;
  // Painted now: the library's work that follows runs on this thread and reads no messages.
  UpdateWindow(hwnd_);
}

InstallerScreen::~InstallerScreen() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void InstallerScreen::StayWhileRunning(const std::u16string& program, DWORD timeoutMs) {
  if (!hwnd_ || !nvdlg::UserAtScreen()) return;
  std::vector<HANDLE> running;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, program.c_str()) != 0) continue;
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) running.push_back(process);
  }
  CloseToolhelp32Snapshot(snapshot);
  const DWORD start = GetTickCount();
  for (HANDLE process : running) {
    for (;;) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= timeoutMs) break;
      const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, timeoutMs - spent, QS_ALLINPUT);
      if (woke != WAIT_OBJECT_0 + 1) break;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    CloseHandle(process);
  }
}

LRESULT InstallerScreen::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<InstallerScreen*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<InstallerScreen*>(GetWindowLongW(hwnd, GWL_USERDATA));
  if (msg == WM_PAINT && self) {
    Paint(hwnd, self->text_);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace nvdevice
