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

// Pixels of one band that Blt draws at a time (a megabyte).
constexpr int kBandPixels = 256 * 1024;

// AlphaBlend with the source's alpha takes premultiplied colour.
uint32_t Premultiplied(uint32_t p) {
  const uint32_t a = p >> 24;
  auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (m((p >> 16) & 0xFF) << 16) | (m((p >> 8) & 0xFF) << 8) | m(p & 0xFF);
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
  const bool alpha = pic.HasAlpha();
  // The picture goes over in bands of rows through one small section: a section of the whole
  // picture would hold a second copy of it (a large map is over a hundred megabytes).
  const int band = std::clamp(kBandPixels / std::max(pic.width, 1), 1, pic.height);
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = pic.width;
  bmi.bmiHeader.biHeight = -band;  // rows from the top
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    return Fail("not enough memory for drawing");
  }
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) {
    DeleteObject(section);
    return Fail("not enough memory for drawing");
  }
  HGDIOBJ old = SelectObject(mem, section);
  auto* dst = static_cast<uint32_t*>(bits);
  BOOL ok = TRUE;
  for (int top = 0; top < pic.height && ok; top += band) {
    const int rows = std::min(band, pic.height - top);
    const uint32_t* src = &pic.pixels[(size_t)top * pic.width];
    for (size_t i = 0; i < (size_t)rows * pic.width; ++i) dst[i] = alpha ? Premultiplied(src[i]) : src[i];
    if (alpha) {
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      ok = AlphaBlend(dc, (int)x, (int)y + top, pic.width, rows, mem, 0, 0, pic.width, rows, blend);
    } else {
      ok = BitBlt(dc, (int)x, (int)y + top, pic.width, rows, mem, 0, 0, SRCCOPY);
    }
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(section);
  return ok ? Succeed() : Fail("drawing failed");
}
