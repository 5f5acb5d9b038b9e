// SHCreateMenuBar and SHFindMenuBar: the checks of the calls (the bar is menu_bar.cpp).
#include "platform/shell/menu_bar.h"
#include "platform/shell/shell_ui.h"

// Checks the arguments of the menu-bar calls before MenuBar does the work, and writes hwndMB just
// when a bar was made.
BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi) {
  if (!pmbi || pmbi->cbSize != sizeof(SHMENUBARINFO) || !IsWindow(pmbi->hwndParent)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HWND bar = nvshell::MenuBar::Create(*pmbi);
  if (!bar) return FALSE;
  pmbi->hwndMB = bar;
  return TRUE;
}

HWND SHFindMenuBar(HWND hwnd) {
  if (!hwnd) return nullptr;
  return nvshell::MenuBar::OfOwner(hwnd);
}

// Takes either an owner or a bar itself; the owner's bar is looked for first.
BOOL DrawMenuBar(HWND hwnd) {
  HWND bar = SHFindMenuBar(hwnd);
  if (!bar && nvshell::MenuBar::IsBar(hwnd)) bar = hwnd;
  if (!bar) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return InvalidateRect(bar, nullptr, FALSE);
}
