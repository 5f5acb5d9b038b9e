// The stretch goes band by band through a small bitmap: each band's stretch is given the whole
// picture's size and a source origin moved by the band's corner, so every destination pixel maps
// onto the same source pixels as before, and a clip keeps each band to the rows it holds whole.
#include "console/views/maps/MapPictureDrawing.h"

#include <algorithm>
#include <cstdint>

#include "core/drawing/MyHdc.h"
#include "platform/nvimg/cx_image.h"

namespace {

// The source span [first, last) that destination pixels [from, to) of a span of n pixels reach,
// stretched from m source pixels; a pixel to spare each side covers the stretch's rounding.
void SourceSpan(int from, int to, int n, int m, int* first, int* last) {
  *first = std::max(0, (int)((int64_t)from * m / n) - 1);
  *last = std::min(m, (int)(((int64_t)to * m + n - 1) / n) + 1);
}

}  // namespace

bool DrawPictureStretched(HDC reference, HDC out, const RECT& bounds, CxImage& picture, int x, int y,
                          int width, int height, int bandPixels) {
  const int pw = (int)picture.GetWidth(), ph = (int)picture.GetHeight();
  if (pw <= 0 || ph <= 0 || width <= 0 || height <= 0) return true;
  const int left = std::max<int>(x, bounds.left), right = std::min<int>(x + width, bounds.right);
  const int top = std::max<int>(y, bounds.top), bottom = std::min<int>(y + height, bounds.bottom);
  if (left >= right || top >= bottom) return true;
  int sx0 = 0, sx1 = 0;
  SourceSpan(left - x, right - x, width, pw, &sx0, &sx1);
  // Destination rows per band, so that a band's source pixels stay near bandPixels.
  const int64_t sourceRows = std::max<int64_t>(1, bandPixels / (sx1 - sx0));
  const int rows = (int)std::clamp<int64_t>(sourceRows * height / ph, 1, bottom - top);
  bool ok = true;
  for (int row = top; row < bottom && ok; row += rows) {
    const int end = std::min(bottom, row + rows);
    int sy0 = 0, sy1 = 0;
    SourceSpan(row - y, end - y, height, ph, &sy0, &sy1);
    CxImage part;
    TMyHdc band;
    ok = picture.Crop(sx0, sy0, sx1, sy1, &part) && band.Init(reference, sx1 - sx0, sy1 - sy0, true, RGB(255, 255, 255)) &&
         band.GetDC() && part.Blt(band.GetDC(), 0, 0);
    if (!ok) break;
    (void)IntersectClipRect(out, left, row, right, end);
    SetStretchBltMode(out, HALFTONE);
    ok = StretchBlt(out, x, y, width, height, band.GetDC(), -sx0, -sy0, pw, ph, SRCCOPY) != FALSE;
    (void)SelectClipRgn(out, nullptr);
  }
  return ok;
}
