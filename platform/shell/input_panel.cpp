// The input panel window (see input_panel.h): a keyboard whose taps type into the focus window.
#include "platform/shell/input_panel.h"

#include <mutex>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/menu_font.h"
#include "platform/menu/menu_layout.h"
#include "platform/shell/input_panel_keys.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/screen_strips.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"

namespace nvshell {
namespace {

const char16_t kClassName[] = u"SipWndClass";
// Posted to the panel once a change of its state has taken effect.
constexpr UINT kAnnounceChange = WM_APP + 0x3A0;

// Null until EnsureInputPanel makes the window, and again after WM_NCDESTROY, so a destroyed panel
// can be made anew.
HWND g_panel = nullptr;

// EnumWindows also yields other programs' windows, hence the process check. Returning TRUE keeps
// the enumeration going.
BOOL CALLBACK AnnounceTo(HWND hwnd, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == GetCurrentProcessId() && hwnd != g_panel) {
    SendMessageW(hwnd, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  }
  return TRUE;
}

// Shift holds for the next character only, as on the handheld's panel.
bool g_shifted = false;

// Worked out afresh from the client size and g_shifted on each call, so painting and tapping agree
// on where the keys lie without a stored layout.
std::vector<PanelKey> KeysOf(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  return PanelKeys(client.right, client.bottom, g_shifted);
}

void PaintKey(HDC dc, const PanelKey& key, HBRUSH face, HBRUSH edge) {
  // The inset leaves a two pixel gap between neighbouring faces: a key from 0 to 24 is drawn from
  // 1 to 23. Taps are tested against the full rectangle, so the gap still belongs to a key.
  RECT r{key.rect.left + 1, key.rect.top + 1, key.rect.right - 1, key.rect.bottom - 1};
  FillRect(dc, &r, face);
  FrameRect(dc, &r, edge);
  // A character key's label may point into the middle of a row's string, so just one character is
  // drawn; the other labels end in a null and use -1.
  DrawTextW(dc, key.label, key.ch ? 1 : -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void Paint(HWND hwnd, HDC dc) {
  RECT client{};
  GetClientRect(hwnd, &client);
  HBRUSH back = CreateSolidBrush(0x00D8D0C8);
  FillRect(dc, &client, back);
  DeleteObject(back);
  nvmenu::MenuMetrics metrics = nvmenu::MenuMetrics::OfScreen();
  nvmenu::MenuFont font(dc, metrics);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0x00000000);
  HBRUSH keyBrush = CreateSolidBrush(0x00FFFFFF);
  HBRUSH onBrush = CreateSolidBrush(0x00A0A0A0);
  HBRUSH edge = CreateSolidBrush(0x00808080);
  for (const PanelKey& key : KeysOf(hwnd)) {
    PaintKey(dc, key, key.vk == VK_SHIFT && g_shifted ? onBrush : keyBrush, edge);
  }
  DeleteObject(keyBrush);
  DeleteObject(onBrush);
  DeleteObject(edge);
}

// A tap on a key types into the focus window as the keypad would: a character as WM_CHAR, Space,
// Backspace and Enter as their keys.
void Press(HWND hwnd, POINT at) {
  // Kept in a named vector because PanelKeyAt returns a pointer into it, which is used until the
  // end of the function.
  const std::vector<PanelKey> keys = KeysOf(hwnd);
  const PanelKey* key = PanelKeyAt(keys, at);
  if (!key) return;
  // Shift is handled inside the panel and not injected; a second tap turns it off again.
  if (key->vk == VK_SHIFT) {
    g_shifted = !g_shifted;
  } else if (key->vk) {
    (void)nvwin::InjectKey(key->vk, true);
    (void)nvwin::InjectKey(key->vk, false);
  } else {
    (void)nvwin::InjectChar(key->ch);
    // An unshifted character changes nothing on the panel, so no repaint is needed. A shifted one
    // drops Shift and goes on to redraw the labels. Space, Backspace and Enter leave Shift as it
    // is.
    if (!g_shifted) return;
    g_shifted = false;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself, so erasing first would only add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      Press(hwnd, POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
      return 0;
    case WM_SHOWWINDOW:
      // This message comes before the visibility changes, so the new state is taken from wParam;
      // InputPanelShown would still give the old one.
      UpdateScreenStrips(hwnd, wParam != 0);
      // Posted, not sent, so that the windows are told after the show or hide is done.
      // SHHandleWMSettingChange asks InputPanelShown and would otherwise fit its window to the old
      // state.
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

// At a scale of 1 this gives each of the five key rows 80 / 5 = 16 pixels.
int InputPanelHeight() { return nvmenu::MenuMetrics::OfScreen().Y(80); }

HWND EnsureInputPanel() {
  if (g_panel && IsWindow(g_panel)) return g_panel;
  static std::once_flag once;
  // The class is registered once, while the window below may be created again after it was
  // destroyed.
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
  });
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // The bar's height is left free whether or not a bar is shown: 320 - 26 - 80 puts the top at
  // 214.
  int top = height - MenuBar::Height() - InputPanelHeight();
  // Without WS_VISIBLE the panel starts hidden. WS_EX_NOACTIVATE keeps a tap from activating it,
  // so the focus stays with the window being typed into.
  g_panel = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClassName, u"", WS_POPUP, 0, top,
                            width, InputPanelHeight(), nullptr, nullptr, nullptr, nullptr);
  return g_panel;
}

// Only asks, and doesn't create the panel; before the first EnsureInputPanel the answer is false.
bool InputPanelShown() { return g_panel && IsWindowVisible(g_panel); }

}  // namespace nvshell

BOOL SipShowIM(DWORD dwFlag) {
  HWND panel = nvshell::EnsureInputPanel();
  if (!panel) return FALSE;
  // Any value without the SIPF_ON bit hides the panel.
  bool up = (dwFlag & SIPF_ON) != 0;
  // Asking for the present state does nothing, so the windows get no needless WM_SETTINGCHANGE.
  if (up != nvshell::InputPanelShown()) {
    // Puts the panel above other topmost windows before it appears; SWP_NOACTIVATE and SW_SHOWNA
    // leave the active window alone.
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
    // These two succeed and leave the panel as it is.
    case SIP_UNCHANGED:
    case SIP_INPUTDIALOG:
      return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
