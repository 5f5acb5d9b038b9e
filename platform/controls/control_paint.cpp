// Shared painting helpers of the standard controls: kept apart so that every control asks its
// parent and picks its font the same way.
#include "platform/controls/control_paint.h"

#include "platform/window/screen.h"

namespace nvctl {

HFONT FontOrSystem(HFONT given) { return given ? given : (HFONT)GetStockObject(SYSTEM_FONT); }

HBRUSH ParentBrush(HWND control, HDC dc, UINT colourMessage) {
  HWND parent = GetParent(control);
  if (!parent) return nullptr;
  return (HBRUSH)SendMessageW(parent, colourMessage, (WPARAM)dc, (LPARAM)control);
}

std::u16string WindowText(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return std::u16string();
  std::u16string text((size_t)length + 1, u'\0');
  int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize((size_t)(got > 0 ? got : 0));
  return text;
}

int Scaled(HDC dc, int pixelsAt96) {
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  if (dpi <= 0) dpi = 96;
  return (pixelsAt96 * dpi + 48) / 96;
}

}  // namespace nvctl
