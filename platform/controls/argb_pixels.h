// Image lists and icons keep their images as straight ARGB pixels (alpha 0 where an image is
// transparent); these are the two crossings to and from the drawing layer's bitmaps and DCs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/draw/gdi.h"

namespace nvctl {

struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> px;  // 0xAARRGGBB, top-down

  [[nodiscard]] bool Empty() const { return width <= 0 || height <= 0; }
};

// The bitmap's pixels, opaque; false for a handle that is no bitmap.
[[nodiscard]] bool ReadBitmap(HBITMAP bitmap, ArgbImage* out);
// Draws the pixels with their top-left at x, y of the DC (logical units), mixing by alpha.
[[nodiscard]] bool DrawArgbImage(HDC dc, int x, int y, const ArgbImage& image);

}  // namespace nvctl
