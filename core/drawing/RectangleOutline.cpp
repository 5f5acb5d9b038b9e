/*
 * Strokes a rectangle as one five-point polyline; the last point repeats the first because
 * Polyline does not close a figure. The pen is deselected before it is deleted.
 */
#include "core/drawing/RectangleOutline.h"

void DrawRectangleOutline(HDC dc, const RECT& rect, COLORREF colour, int penWidth) {
  HPEN pen = CreatePen(PS_SOLID, penWidth, colour);
  HGDIOBJ previous = SelectObject(dc, pen);
  POINT points[5] = {{rect.left, rect.top},
                     {rect.right, rect.top},
                     {rect.right, rect.bottom},
                     {rect.left, rect.bottom},
                     {rect.left, rect.top}};
  Polyline(dc, points, 5);
  SelectObject(dc, previous);
  DeleteObject(pen);
}
