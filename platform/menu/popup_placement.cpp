// The placement rules of popup menus and sub-menus (see popup_placement.h).
#include "platform/menu/popup_placement.h"

#include <algorithm>

#include "platform/menu/menu.h"

namespace nvmenu {
namespace {

// Moves [*low, *low + length) into [min, max); a length above the room starts at min.
void KeepInside(LONG* low, LONG length, LONG min, LONG max) {
  if (*low + length > max) *low = max - length;
  if (*low < min) *low = min;
}

RECT Kept(LONG left, LONG top, SIZE size, const RECT& screen) {
  // A menu larger than the screen is cut to it (and scrolls).
  size.cx = std::min(size.cx, screen.right - screen.left);
  size.cy = std::min(size.cy, screen.bottom - screen.top);
  KeepInside(&left, size.cx, screen.left, screen.right);
  KeepInside(&top, size.cy, screen.top, screen.bottom);
  return RECT{left, top, left + size.cx, top + size.cy};
}

}  // namespace

RECT PlacePopup(SIZE size, int x, int y, UINT flags, const RECT& screen) {
  LONG left = x;
  if (flags & TPM_RIGHTALIGN) {
    left = x - size.cx;
  } else if (flags & TPM_CENTERALIGN) {
    left = x - size.cx / 2;
  }
  LONG top = y;
  if (flags & TPM_BOTTOMALIGN) {
    top = y - size.cy;
  } else if (flags & TPM_VCENTERALIGN) {
    top = y - size.cy / 2;
  }
  return Kept(left, top, size, screen);
}

RECT PlaceSubmenu(SIZE size, const RECT& parent, const RECT& item, const RECT& screen) {
  LONG left = parent.right;
  if (left + size.cx > screen.right && parent.left - size.cx >= screen.left) {
    left = parent.left - size.cx;
  }
  return Kept(left, item.top, size, screen);
}

}  // namespace nvmenu
