// Registration of the predefined dialog class, and the look-up of a class's settings that
// programs use to make dialog classes of their own.
#include "platform/dialog/dialog_class.h"

#include <mutex>

#include "platform/controls/standard_controls.h"
#include "platform/dialog/dialog.h"
#include "platform/draw/gdi.h"
#include "platform/window/window_internal.h"

namespace nvdlg {

void EnsureDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = kDialogClassName;
    RegisterClassW(&wc);
  });
}

}  // namespace nvdlg

// ---- GetClassInfoW -------------------------------------------------------------------------
// The class table is the windows area's, read here under its lock.

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW info) {
  if (!className || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The predefined classes are there before a program makes its first window.
  nvdlg::EnsureDialogClass();
  nvctl::RegisterStandardControls();
  std::lock_guard<nvk::OwnedMutex> lk(nvwin::Lock());
  auto cls = nvwin::FindClassLocked(className, instance, false);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *info = cls->wc;
  info->lpszClassName = className;
  return TRUE;
}
