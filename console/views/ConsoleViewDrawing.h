// Drawing helpers that several console views and the shell share.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// The rectangle filled with the colour.
void FillSolidRectangle(HDC dc, const RECT& rect, COLORREF colour);
// The outline of the rectangle as one closed polyline, with a pen Sx(1) wide.
void DrawScaledRectangle(HDC dc, const RECT& rect, COLORREF colour);
// A line Sy(1) high from left to right that ends at y.
void DrawSeparatorLine(HDC dc, int y, int left, int right, COLORREF colour);

class TMyHdc;

// A caption and a value inside a cell: one above the other, or side by side (split is the
// caption's width then; below 0 it is half the cell's height and both texts are centred).
void DrawCaptionAndValue(HDC dc, const RECT& cell, LPCWSTR caption, LPCWSTR value, int split,
                         bool grey, bool sideBySide, int offset, bool selected);
// A framed cell with the library picture at its left or top and the text beside or below it;
// the cell becomes the text's area.
void DrawIconTextCell(HDC dc, RECT* cell, int iconId, LPCWSTR text, bool grey, bool iconAtLeft,
                      UINT textFormat, COLORREF frame);
// A small bitmap holding the text framed in light or dark colours; the panel is replaced.
void RenderTextPanel(HDC dc, TMyHdc** panel, const RECT* box, LPCWSTR text, bool light);
// The library bitmap copied into a new bitmap of its size; a 1 x 1 white one when the library
// has no such bitmap. True only when the bitmap was loaded.
bool LoadBitmapResourceToDc(HDC dc, TMyHdc** target, int resourceId);
// The width of a list column for the sample and the header (a language string when its id is
// at least 1 and it loads, else the header text).
[[nodiscard]] int MeasureColumnWidth(HDC dc, LPCWSTR sample, int headerId, LPCWSTR header);

// The stored unit texts write degrees with the ordinal sign (other programs and stored texts rely
// on it); on screen every view shows the degree sign, so what a view draws of them passes
// through this.
void UseDegreeSign(WCHAR* text);
