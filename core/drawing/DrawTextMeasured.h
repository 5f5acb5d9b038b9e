// Text drawn in a box exactly as tall as the text: lines of status text (the last update time
// under a skin object, for example) are laid out from their top edge, so flags that place the
// text vertically (DT_BOTTOM, DT_VCENTER) act within the text's own height, not the caller's box.
#pragma once
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// Measures the text as one unwrapped line, then draws it with the caller's flags in a rectangle
// with the given left, top and right edges and a bottom at top + the measured height. Returns
// what DrawText returns for the drawing (the height of the text, 0 on failure).
int DrawTextMeasured(HDC dc, LPCWSTR text, int length, const RECT* rect, UINT flags);
