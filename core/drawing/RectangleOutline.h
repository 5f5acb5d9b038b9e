// The outline of a rectangle as the console's views and the skin's debug frames draw it, kept
// in one place below both so that their frames close the same way.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// One closed polyline through (left, top), (right, top), (right, bottom), (left, bottom) and back,
// with a solid pen of the width and colour; the DC's pen is restored.
void DrawRectangleOutline(HDC dc, const RECT& rect, COLORREF colour, int penWidth);
