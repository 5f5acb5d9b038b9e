// The package installer's screen while the installer library works (see installer_screen.h).
#include "tools/nvdevice/installer_screen.h"

#include "platform/draw/gdi.h"
#include "platform/window/window.h"

namespace nvdevice {
namespace {

constexpr char16_t kClassName[] = u"NvDeviceInstaller";

void Paint(HWND hwnd, const std::u16string& text) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  HBRUSH back = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &client, back);
  DeleteObject(back);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  EndPaint(hwnd, &ps);
}

}  // namespace

InstallerScreen::InstallerScreen(const std::u16string& text) : text_(text) {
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
