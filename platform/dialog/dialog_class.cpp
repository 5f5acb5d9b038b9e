// Registration of the predefined dialog class, and the look-up of a class's settings that
// programs use to make dialog classes of their own.
#include "platform/dialog/dialog_class.h"

#include <mutex>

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

namespace nvdlg {
namespace {

bool IsAtomName(LPCWSTR name) { return (uintptr_t)name < 0x10000; }

std::shared_ptr<nvwin::WndClass> FindClassLocked(LPCWSTR name, HINSTANCE instance) {
  auto& classes = nvwin::G().classes;
  if (IsAtomName(name)) {
    for (auto& c : classes) {
      if (c->atom == (ATOM)(uintptr_t)name) return c;
    }
    return nullptr;
  }
  size_t length = 0;
  while (name[length]) ++length;
  std::u16string folded = nvwin::Fold(name, length);
  // The instance's own class first, then one that serves every instance.
  for (auto& c : classes) {
    if (c->folded == folded && c->instance == instance) return c;
  }
  for (auto& c : classes) {
    if (c->folded == folded && (c->wc.style & CS_GLOBALCLASS)) return c;
  }
  return nullptr;
}

}  // namespace
}  // namespace nvdlg

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW info) {
  if (!className || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  nvdlg::EnsureDialogClass();
  std::lock_guard<std::mutex> lk(nvwin::Lock());
  auto cls = nvdlg::FindClassLocked(className, instance);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *info = cls->wc;
  info->lpszClassName = className;
  return TRUE;
}
