/*
 * Computes the background's colour for a row of the host by linear interpolation and fills
 * rectangles with the matching slice of the gradient. Paint takes the colours of a rectangle's
 * first and last rows from ColourAt, so parts painted separately join up.
 */
#include "tools/nvtoday/TodayWatermark.h"

#include <algorithm>

namespace nvtoday {

namespace {

// Multiplies before dividing to keep precision: from 198 to 255 at row 50 of 100 gives 198 + 2850
// / 100 = 226.
int Mix(int top, int bottom, int y, int height) { return top + (bottom - top) * y / height; }

void Vertex(TRIVERTEX* v, int x, int y, COLORREF c) {
  v->x = x;
  v->y = y;
  // Vertex channels are 16 bits wide: 198 becomes 50688.
  v->Red = (COLOR16)(GetRValue(c) << 8);
  v->Green = (COLOR16)(GetGValue(c) << 8);
  v->Blue = (COLOR16)(GetBValue(c) << 8);
  v->Alpha = 0;
}

}  // namespace

COLORREF CTodayWatermark::ColourAt(int hostY, int hostHeight) {
  if (hostHeight <= 1) return kTop;
  int y = std::clamp(hostY, 0, hostHeight - 1);
  int last = hostHeight - 1;
  return RGB(Mix(GetRValue(kTop), GetRValue(kBottom), y, last), Mix(GetGValue(kTop), GetGValue(kBottom), y, last),
             Mix(GetBValue(kTop), GetBValue(kBottom), y, last));
}

void CTodayWatermark::Paint(HDC dc, const RECT& rect, POINT dcOrigin, int hostHeight) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  TRIVERTEX v[2];
  Vertex(&v[0], rect.left, rect.top, ColourAt(rect.top + dcOrigin.y, hostHeight));
  Vertex(&v[1], rect.right, rect.bottom, ColourAt(rect.bottom - 1 + dcOrigin.y, hostHeight));
  GRADIENT_RECT mesh{0, 1};
  GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

}  // namespace nvtoday
