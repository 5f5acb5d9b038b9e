// Keeping a window clear of the input panel: SHHandleWMActivate remembers the panel's state for
// a window while another one is active, SHHandleWMSettingChange fits the window to the work area
// when the panel goes up or down.
#include "platform/shell/input_panel.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/screen.h"

namespace {

// The handheld's record is 12 bytes; a program may give that size or this structure's.
bool GoodRecord(const SHACTIVATEINFO* psai) {
  return psai && (psai->cbSize == 12 || psai->cbSize == sizeof(SHACTIVATEINFO));
}

// A bit of the record's reserved field: the record has seen a deactivation, so its remembered
// state of the panel is one to put back.
constexpr UINT kRemembered = 1;

}  // namespace

BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* psai, DWORD) {
  if (!GoodRecord(psai) || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (LOWORD(wParam) == WA_INACTIVE) {
    psai->fSipOnDeactivation = nvshell::InputPanelShown() ? 1 : 0;
    psai->fSipUp = psai->fSipOnDeactivation;
    psai->fActive = 0;
    psai->hwndLastFocus = GetFocus();
    psai->fReserved |= kRemembered;
    return TRUE;
  }
  psai->fActive = 1;
  if (psai->fReserved & kRemembered) SipShowIM(psai->fSipOnDeactivation ? SIPF_ON : SIPF_OFF);
  return TRUE;
}

BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* psai) {
  if (!GoodRecord(psai) || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (wParam != SPI_SETSIPINFO) return FALSE;
  bool up = nvshell::InputPanelShown();
  psai->fSipUp = up ? 1 : 0;
  if (GetParent(hwnd)) return TRUE;
  // Only a window that reaches down to the work area's bottom (with the panel up or down)
  // follows it; a smaller window stays as the program placed it.
  LONG barBottom = GetSystemMetrics(SM_CYSCREEN) -
                   (nvshell::MenuBar::AnyShown(nullptr, false) ? nvshell::MenuBar::Height() : 0);
  LONG panelBottom = barBottom - nvshell::InputPanelHeight();
  RECT r{};
  GetWindowRect(hwnd, &r);
  if (r.bottom != barBottom && r.bottom != panelBottom) return TRUE;
  LONG bottom = up ? panelBottom : barBottom;
  if (bottom != r.bottom && bottom > r.top) {
    MoveWindow(hwnd, r.left, r.top, r.right - r.left, bottom - r.top, TRUE);
  }
  return TRUE;
}
