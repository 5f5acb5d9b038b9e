/*
 * Looks up the system dialog class first, then registers a class of its own that takes over its
 * window bytes.
 */
#include "settings/globals/DialogClass.h"

#include "platform/dialog/dialog.h"
#include "platform/draw/gdi.h"

ATOM RegisterDialogClass(HINSTANCE instance, WNDPROC procedure, HICON icon, LPCWSTR className,
                         int brush) {
  WNDCLASSW dialog = {};
  // Without this look-up the number of window bytes is unknown, so no class is registered.
  if (!GetClassInfoW(nullptr, u"DIALOG", &dialog)) return 0;
  WNDCLASSW wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = procedure;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = dialog.cbWndExtra;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = nullptr;
  wc.hbrBackground = (HBRUSH)GetStockObject(brush);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = className;
  return RegisterClassW(&wc);
}
