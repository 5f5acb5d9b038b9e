// TrackPopupMenu and TrackPopupMenuEx: the checks of the call and one tracker per call (the
// tracking itself is menu_tracker.cpp).
#include "platform/menu/menu.h"
#include "platform/menu/menu_tracker.h"
#include "platform/window/window.h"

namespace {

// One menu at a time per thread: a second call while tracking (from WM_INITMENUPOPUP, say)
// would stack two modal loops over one capture.
thread_local bool t_tracking = false;

}  // namespace

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS) {
  if (nvmenu::ItemCount(hMenu) < 0) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (t_tracking) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  t_tracking = true;
  UINT chosen;
  {
    nvmenu::MenuTracker tracker(hwnd, uFlags);
    chosen = tracker.Run(hMenu, x, y);
  }
  t_tracking = false;
  if (uFlags & TPM_RETURNCMD) return (BOOL)chosen;
  if (chosen != 0) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
  return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}
