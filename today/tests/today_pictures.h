// Shared by the item's drawing tests: a bitmap to draw into at a given screen resolution, read
// back pixel by pixel and kept as a PNG to look at (NV_TEST_PICTURES).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/tests/support/png_testutil.h"
#include "platform/draw/gdi.h"

namespace todaytest {

// QVGA (96 DPI) or VGA (192 DPI) for the sizes the item scales.
inline void UseScreen(bool vga) {
  ScreenDpi().x = ScreenDpi().y = vga ? 192 : 96;
  ScreenDpi().base = 96;
  ScreenDpi().highRes = vga;
}

inline void ForgetScreen() {
  ScreenDpi().x = ScreenDpi().y = 0;
  ScreenDpi().base = 0;
  ScreenDpi().highRes = false;
}

class Picture {
 public:
  Picture(int width, int height, COLORREF fill) { EXPECT_TRUE(m_hdc.Init(nullptr, width, height, true, fill)); }
  HDC dc() const { return m_hdc.GetDC(); }
  int width() const { return m_hdc.GetWidth(); }
  int height() const { return m_hdc.GetHeight(); }
  COLORREF Pixel(int x, int y) const { return GetPixel(m_hdc.GetDC(), x, y) & 0xFFFFFF; }
  // 0xRRGGBB, as the PNG keeper wants it.
  uint32_t At(int x, int y) const {
    COLORREF c = Pixel(x, y);
    return ((uint32_t)GetRValue(c) << 16) | ((uint32_t)GetGValue(c) << 8) | GetBValue(c);
  }
  void Keep(const std::string& name) const { pngtest::KeepTestPicture(*this, name); }
  // Pixels of the colour inside the rectangle (right and bottom excluded).
  int Count(COLORREF colour, const RECT& r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Pixel(x, y) == colour;
    return n;
  }

 private:
  TMyHdc m_hdc;
};

}  // namespace todaytest
