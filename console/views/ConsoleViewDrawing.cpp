// Outlines and separator lines scaled for the screen, as the views and the heading bar draw them.
#include "console/views/ConsoleViewDrawing.h"

#include "core/drawing/ScreenDpi.h"

void DrawScaledRectangle(HDC dc, const RECT& rect, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, ScaleX(1), colour);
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

void DrawSeparatorLine(HDC dc, int y, int left, int right, COLORREF colour) {
  RECT line{left, y - ScaleY(1), right, y};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &line, brush);
  DeleteObject(brush);
}
