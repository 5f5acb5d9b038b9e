// Small drawing helpers that the skin's object kinds share: a square placed in a box by
// alignment flags, the outline drawn around objects and touch areas while a skin is debugged,
// and the fill behind a selected area.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// Places a square of the size in the box: flag 2 right, 1 centre, else left; flag 8 bottom,
// 4 centre, else top. A box of 1 pixel or less in a direction leaves that direction's edges as
// described in the .cpp.
void AlignRectInBox(int boxX, int boxY, int boxWidth, int boxHeight, int size, UINT flags,
                    RECT* rect);
// A one-pixel closed outline of the rectangle in the colour; the DC's pen is restored.
void DrawRectOutline(HDC dc, const RECT& rect, COLORREF colour);
// The light grey fill behind a selected area.
void FillHighlightRect(HDC dc, const RECT& rect);
