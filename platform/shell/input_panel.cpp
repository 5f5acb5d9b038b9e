// The input panel window (see input_panel.h). It shows a keyboard's layout so a person sees the
// panel is up; typing on it is not part of this device.
#include "platform/shell/input_panel.h"

#include <mutex>

#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/menu_font.h"
#include "platform/menu/menu_layout.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/screen_strips.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/screen.h"

namespace nvshell {
namespace {

const char16_t kClassName[] = u"SipWndClass";
// Posted to the panel once a change of its state has taken effect.
constexpr UINT kAnnounceChange = WM_APP + 0x3A0;

HWND g_panel = nullptr;

BOOL CALLBACK AnnounceTo(HWND hwnd, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == GetCurrentProcessId() && hwnd != g_panel) {
    SendMessageW(hwnd, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  }
  return TRUE;
}

void Paint(HWND hwnd, HDC dc) {
  RECT client{};
  GetClientRect(hwnd, &client);
  HBRUSH back = CreateSolidBrush(0x00D8D0C8);
  FillRect(dc, &client, back);
  DeleteObject(back);
  static const char16_t* const kRows[] = {u"1234567890", u"qwertyuiop", u"asdfghjkl", u"zxcvbnm"};
  nvmenu::MenuMetrics metrics = nvmenu::MenuMetrics::OfScreen();
  nvmenu::MenuFont font(dc, metrics);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0x00000000);
  HBRUSH keyBrush = CreateSolidBrush(0x00FFFFFF);
  HBRUSH edge = CreateSolidBrush(0x00808080);
  int rows = 4, keyW = client.right / 10, keyH = client.bottom / rows;
  for (int r = 0; r < rows; ++r) {
    int count = 0;
    while (kRows[r][count]) ++count;
    int left = (client.right - count * keyW) / 2;
    for (int k = 0; k < count; ++k) {
      RECT key{left + k * keyW + 1, r * keyH + 1, left + (k + 1) * keyW - 1, (r + 1) * keyH - 1};
      FillRect(dc, &key, keyBrush);
      FrameRect(dc, &key, edge);
      DrawTextW(dc, &kRows[r][k], 1, &key, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  DeleteObject(keyBrush);
  DeleteObject(edge);
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SHOWWINDOW:
      UpdateScreenStrips(hwnd, wParam != 0);
      PostMessageW(hwnd, kAnnounceChange, 0, 0);
      break;
    case kAnnounceChange:
      EnumWindows(AnnounceTo, 0);
      return 0;
    case WM_NCDESTROY:
      if (hwnd == g_panel) g_panel = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int InputPanelHeight() { return nvmenu::MenuMetrics::OfScreen().Y(80); }

HWND EnsureInputPanel() {
  if (g_panel && IsWindow(g_panel)) return g_panel;
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
  });
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  int top = height - MenuBar::Height() - InputPanelHeight();
  g_panel = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClassName, u"", WS_POPUP, 0, top,
                            width, InputPanelHeight(), nullptr, nullptr, nullptr, nullptr);
  return g_panel;
}

bool InputPanelShown() { return g_panel && IsWindowVisible(g_panel); }

}  // namespace nvshell

BOOL SipShowIM(DWORD dwFlag) {
  HWND panel = nvshell::EnsureInputPanel();
  if (!panel) return FALSE;
  bool up = (dwFlag & SIPF_ON) != 0;
  if (up != nvshell::InputPanelShown()) {
    if (up) SetWindowPos(panel, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(panel, up ? SW_SHOWNA : SW_HIDE);
  }
  return TRUE;
}

BOOL SHSipPreference(HWND hwnd, SIPSTATE st) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  switch (st) {
    case SIP_UP:
      return SipShowIM(SIPF_ON);
    case SIP_DOWN:
    case SIP_FORCEDOWN:
      return SipShowIM(SIPF_OFF);
    case SIP_UNCHANGED:
    case SIP_INPUTDIALOG:
      return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
