// Full-screen windows and dialogs and the Done button: SHFullScreen, SHInitDialog, SHDoneButton.
#include <map>
#include <mutex>

#include "platform/shell/input_panel.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/screen.h"

namespace {

// Guards the map that DoneStates returns; SHDoneButton and DoneButtonState hold it across their
// whole use of the map, because DoneStates itself takes no lock.
std::mutex g_lock;
std::map<HWND, DWORD>& DoneStates() {
  static std::map<HWND, DWORD> states;
  return states;
}

// The rectangle a shell dialog takes for its flags.
RECT DialogRect(DWORD flags) {
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Tested first, so this flag wins over SHIDIF_SIZEDLG: neither the bar's strip nor a raised
  // panel is then taken off.
  if (flags & SHIDIF_FULLSCREENNOMENUBAR) return r;
  // The bar's strip is kept clear also when the dialog makes its bar only after this call.
  r.bottom -= nvshell::MenuBar::Height();
  // For example, a 320 pixel screen with a 26 pixel bar and an 80 pixel panel gives a bottom of
  // 320 - 26 - 80 = 214.
  if ((flags & SHIDIF_SIZEDLG) && nvshell::InputPanelShown()) r.bottom -= nvshell::InputPanelHeight();
  return r;
}

}  // namespace

BOOL SHDoneButton(HWND hwndRequester, DWORD dwState) {
  if (!IsWindow(hwndRequester)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Refusing other values here keeps the map to these three states.
  if (dwState != SHDB_SHOW && dwState != SHDB_HIDE && dwState != SHDB_SHOWCANCEL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(g_lock);
  DoneStates()[hwndRequester] = dwState;
  return TRUE;
}

DWORD nvshell::DoneButtonState(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = DoneStates().find(hwnd);
  // 0 stands for a window that never had a state set.
  return it == DoneStates().end() ? 0 : it->second;
}

BOOL SHFullScreen(HWND hwndRequester, DWORD dwState) {
  if (!IsWindow(hwndRequester)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Other bits are accepted without effect. If both button bits are given, showing wins; a
  // requester without a menu bar still gets TRUE.
  if (dwState & (SHFS_SHOWSIPBUTTON | SHFS_HIDESIPBUTTON)) {
    HWND bar = SHFindMenuBar(hwndRequester);
    if (bar) nvshell::MenuBar::SetSipButton(bar, (dwState & SHFS_SHOWSIPBUTTON) != 0);
  }
  return TRUE;
}

BOOL SHInitDialog(PSHINITDLGINFO pshidi) {
  if (!pshidi || !IsWindow(pshidi->hDlg)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // dwFlags counts only when the mask marks it as filled in.
  if (!(pshidi->dwMask & SHIDIM_FLAGS)) return TRUE;
  DWORD flags = pshidi->dwFlags;
  HWND dlg = pshidi->hDlg;
  // Comes before the sizing, so that DialogRect finds the panel hidden and doesn't take its height
  // off.
  if (flags & SHIDIF_SIPDOWN) SipShowIM(SIPF_OFF);
  if (flags & SHIDIF_DONEBUTTON) SHDoneButton(dlg, SHDB_SHOW);
  if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR)) {
    RECT r = DialogRect(flags);
    MoveWindow(dlg, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  if (flags & SHIDIF_EMPTYMENU) {
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = dlg;
    mbi.dwFlags = SHCMBF_EMPTYBAR;
    // A failure here returns FALSE with the dialog already moved and its Done state already set.
    if (!SHCreateMenuBar(&mbi)) return FALSE;
  }
  return TRUE;
}
