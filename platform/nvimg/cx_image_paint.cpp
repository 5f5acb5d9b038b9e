// Painting on a picture and handing it on: flood fill, raising the depth, and drawing the
// picture into a device context.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/nvimg/cx_image.h"
#include "platform/nvimg/picture.h"

namespace {

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

}  // namespace

bool CxImage::FloodFill(long x, long y, COLORREF colour, BYTE tolerance) {
  if (!pic_) return Fail("the image is empty");
  Picture& pic = *pic_;
  if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return Fail("the point lies outside");
  uint32_t fill = 0xFF000000u | ((uint32_t)GetRValue(colour) << 16) |
                  ((uint32_t)GetGValue(colour) << 8) | GetBValue(colour);
  if (pic.bpp <= 8 && std::find(pic.palette.begin(), pic.palette.end(), fill) == pic.palette.end()) {
    // The colour joins the palette while there is room, else the picture leaves it.
    if (pic.palette.size() < ((size_t)1 << pic.bpp)) {
      pic.palette.insert(std::lower_bound(pic.palette.begin(), pic.palette.end(), fill), fill);
    } else {
      pic.palette.clear();
      pic.bpp = pic.HasAlpha() ? 32 : 24;
    }
  }
  uint32_t seed = pic.pixels[(size_t)y * pic.width + x];
  // Marks instead of colour tests for "done", so that a fill with a colour within the tolerance
  // of the seed still ends; an explicit stack, so that a large area cannot exhaust the thread's.
  std::vector<uint8_t> done(pic.pixels.size(), 0);
  std::vector<size_t> stack{(size_t)y * pic.width + x};
  done[stack.back()] = 1;
  while (!stack.empty()) {
    size_t at = stack.back();
    stack.pop_back();
    pic.pixels[at] = fill;
    int px = (int)(at % (size_t)pic.width), py = (int)(at / (size_t)pic.width);
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
      int nx = px + dx[k], ny = py + dy[k];
      if (nx < 0 || ny < 0 || nx >= pic.width || ny >= pic.height) continue;
      size_t n = (size_t)ny * pic.width + nx;
      if (done[n] || !Near(pic.pixels[n], seed, tolerance)) continue;
      done[n] = 1;
      stack.push_back(n);
    }
  }
  return Succeed();
}

bool CxImage::IncreaseBpp(DWORD bpp) {
  if (!pic_) return Fail("the image is empty");
  if (bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
    return Fail("unsupported number of bits per pixel");
  }
  if (bpp <= pic_->bpp) return Succeed();
  pic_->bpp = (WORD)bpp;
  if (bpp >= 24) pic_->palette.clear();
  return Succeed();
}

bool CxImage::Blt(HDC dc, long x, long y) {
  if (!pic_) return Fail("the image is empty");
  if (!dc) return Fail("no device context");
  const Picture& pic = *pic_;
  bool alpha = pic.HasAlpha();
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = pic.width;
  bmi.bmiHeader.biHeight = -pic.height;  // rows from the top
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) return Fail("not enough memory for drawing");
  auto* dst = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < pic.pixels.size(); ++i) {
    uint32_t p = pic.pixels[i];
    if (alpha) {
      // AlphaBlend with the source's alpha takes premultiplied colour.
      uint32_t a = p >> 24;
      auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
      p = (a << 24) | (m((p >> 16) & 0xFF) << 16) | (m((p >> 8) & 0xFF) << 8) | m(p & 0xFF);
    }
    dst[i] = p;
  }
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) {
    DeleteObject(section);
    return Fail("not enough memory for drawing");
  }
  HGDIOBJ old = SelectObject(mem, section);
  BOOL ok;
  if (alpha) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ok = AlphaBlend(dc, (int)x, (int)y, pic.width, pic.height, mem, 0, 0, pic.width, pic.height,
                    blend);
  } else {
    ok = BitBlt(dc, (int)x, (int)y, pic.width, pic.height, mem, 0, 0, SRCCOPY);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(section);
  return ok ? Succeed() : Fail("drawing failed");
}
