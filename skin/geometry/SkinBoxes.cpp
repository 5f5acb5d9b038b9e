// The shared box helpers of the skin's object kinds.
#include "skin/geometry/SkinBoxes.h"

#include "core/drawing/RectangleOutline.h"

// Works out a square's edges one axis at a time, and paints outlines and highlight fills straight
// to the DC.
void AlignRectInBox(int boxX, int boxY, int boxWidth, int boxHeight, int size, UINT flags,
                    RECT* rect) {
  if (!rect) return;
  // These two edges stand when the box is at most 1 high.
  rect->top = boxY;
  rect->bottom = boxY + size;
  if (boxWidth > 1) {
    if (flags & 2) {
      rect->right = boxX + boxWidth;
      rect->left = rect->right - size;
    } else if (flags & 1) {
      // Each half truncates separately: boxX 10, width 21, size 8 give 10 + 10 - 4 = 16.
      rect->left = boxX + boxWidth / 2 - size / 2;
      rect->right = rect->left + size;
    } else {
      rect->left = boxX;
      rect->right = rect->left + size;
    }
  }
  if (boxHeight > 1) {
    if (flags & 8) {
      rect->bottom = boxY + boxHeight;
      rect->top = rect->bottom - size;
    } else if (flags & 4) {
      rect->top = boxY + boxHeight / 2 - size / 2;
      rect->bottom = rect->top + size;
    } else {
      rect->top = boxY;
      rect->bottom = rect->top + size;
    }
  } else {
    // If the width is also at most 1, left is still the caller's value.
    rect->right = rect->left + size;
  }
}

void DrawRectOutline(HDC dc, const RECT& rect, COLORREF colour) {
  DrawRectangleOutline(dc, rect, colour, 1);
}

void FillHighlightRect(HDC dc, const RECT& rect) {
  // The same grey ParseSkinColor gives for HIGHLIGHT.
  HBRUSH brush = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}
