// Arrow buttons framed like the push buttons, so that the spin control reads as two buttons.
#include "platform/controls/updown_look.h"

#include <algorithm>

#include "platform/controls/control_paint.h"

namespace nvctl {

// Painting and hit testing both split the client area here, so the button drawn is the one that
// answers. The upper half is the right one when horizontal and the top one when vertical.
void UpDownHalves(const RECT& client, bool horizontal, RECT* lower, RECT* upper) {
  if (horizontal) {
    const int mid = (client.left + client.right) / 2;
    *lower = RECT{client.left, client.top, mid, client.bottom};
    *upper = RECT{mid, client.top, client.right, client.bottom};
  } else {
    // An odd pixel goes to the lower button when the area starts at 0: a height of 21 gives 10
    // above and 11 below.
    const int mid = (client.top + client.bottom) / 2;
    *upper = RECT{client.left, client.top, client.right, mid};
    *lower = RECT{client.left, mid, client.right, client.bottom};
  }
}

namespace {

// direction: 0 left, 1 right, 2 up, 3 down.
void Arrow(HDC dc, const RECT& r, int direction, COLORREF colour) {
  // Two fifths of the shorter side: a button of 20 by 15 gives 15 * 2 / 5 = 6, so the triangle is
  // 12 across and 6 deep. The minimum of 2 keeps it visible on tiny buttons.
  const int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) * 2 / 5);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  POINT p[3];
  switch (direction) {
    case 0: p[0] = {cx - size / 2, cy}; p[1] = {cx + size / 2, cy - size}; p[2] = {cx + size / 2, cy + size}; break;
    case 1: p[0] = {cx + size / 2, cy}; p[1] = {cx - size / 2, cy - size}; p[2] = {cx - size / 2, cy + size}; break;
    case 2: p[0] = {cx, cy - size / 2}; p[1] = {cx - size, cy + size / 2}; p[2] = {cx + size, cy + size / 2}; break;
    default: p[0] = {cx, cy + size / 2}; p[1] = {cx - size, cy - size / 2}; p[2] = {cx + size, cy - size / 2}; break;
  }
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  Polygon(dc, p, 3);
  // The old objects go back first, because a brush or pen must not be deleted while it is selected
  // into a DC.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void Button(HDC dc, const RECT& r, bool pressed, bool enabled, int direction) {
  FillRect(dc, &r, GetSysColorBrush(pressed ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  const COLORREF ink = GetSysColor(!enabled ? COLOR_GRAYTEXT : pressed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
  Arrow(dc, r, direction, ink);
}

}  // namespace

void PaintUpDown(HDC dc, const RECT& client, const UpDownLook& look) {
  RECT lower{}, upper{};
  UpDownHalves(client, look.horizontal, &lower, &upper);
  // A disabled control shows no press, even if look.pressed is still set.
  Button(dc, lower, look.pressed < 0 && look.enabled, look.enabled, look.horizontal ? 0 : 3);
  Button(dc, upper, look.pressed > 0 && look.enabled, look.enabled, look.horizontal ? 1 : 2);
}

}  // namespace nvctl
