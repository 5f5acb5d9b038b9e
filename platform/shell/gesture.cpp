// Tap-and-hold: SHRecognizeGesture waits at a stylus-down for the stylus to stay put.
#include <cstdlib>

#include "platform/kernel/kernel.h"
#include "platform/menu/menu_layout.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/input.h"

namespace {

// How long the stylus must stay down, and how far it may wander meanwhile (at 96 DPI).
constexpr DWORD kHoldMs = 500;
constexpr DWORD kLongHoldMs = 1000;
constexpr int kWander = 5;

POINT ScreenPoint(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

// Whether the stylus message ends the hold: a release, a press, or a move beyond the wander.
bool EndsHold(const MSG& m, POINT down, int wander) {
  if (m.message != WM_MOUSEMOVE) return true;
  POINT at = ScreenPoint(m.hwnd, POINT{(short)LOWORD(m.lParam), (short)HIWORD(m.lParam)});
  return std::abs(at.x - down.x) > wander || std::abs(at.y - down.y) > wander;
}

// Waits out the hold; true when the stylus stayed down and put for the whole time.
bool Held(POINT down, DWORD holdMs, int wander) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE)) {
      // What ends the hold stays queued for the window; small moves are used up here.
      if (EndsHold(m, down, wander)) return false;
      PeekMessageW(&m, m.hwnd, m.message, m.message, PM_REMOVE);
    }
    // Stylus input another program handed over (the host window's presenter, the device tool)
    // becomes stylus messages here, so a release ends the hold.
    if (nvwin::RunInputRequest(QS_MOUSE)) continue;
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= holdMs) return true;
    DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, holdMs - elapsed, QS_MOUSE);
    if (r == WAIT_FAILED) return false;
  }
}

}  // namespace

DWORD SHRecognizeGesture(SHRGINFO* shrg) {
  if (!shrg || shrg->cbSize < 20) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  HWND client = shrg->hwndClient;
  if (!IsWindow(client)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The stylus already lifted (a tap whose release came with its press, or a key that stands
  // for a tap) holds nothing.
  if (!(GetKeyState(VK_LBUTTON) & 0x8000)) return 0;
  POINT down = ScreenPoint(client, shrg->ptDown);
  int wander = nvmenu::MenuMetrics::OfScreen().X(kWander);
  if (!Held(down, (shrg->dwFlags & SHRG_LONGDELAY) ? kLongHoldMs : kHoldMs, wander)) return 0;
  if (shrg->dwFlags & SHRG_RETURNCMD) return GN_CONTEXTMENU;
  NMRGINFO info{};
  info.hdr.hwndFrom = client;
  info.hdr.idFrom = (UINT_PTR)GetWindowLongW(client, GWL_ID);
  info.hdr.code = GN_CONTEXTMENU;
  info.ptAction = down;
  HWND target = client;
  if ((shrg->dwFlags & SHRG_NOTIFYPARENT) && GetParent(client)) target = GetParent(client);
  SendMessageW(target, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
  return GN_CONTEXTMENU;
}
