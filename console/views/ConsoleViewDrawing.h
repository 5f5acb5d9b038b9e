// Drawing helpers that several console views and the shell share.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// The outline of the rectangle as one closed polyline, with a pen Sx(1) wide.
void DrawScaledRectangle(HDC dc, const RECT& rect, COLORREF colour);
// A line Sy(1) high from left to right that ends at y.
void DrawSeparatorLine(HDC dc, int y, int left, int right, COLORREF colour);
