// Shared by the font, styled-text and tab-strip tests: a fixed font file in the device (so text
// does not depend on the host's fonts), the screen resolution, a DIB section to draw into and
// read back, and small pixel statistics.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/drawing/ScreenDpi.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/testing/testing.h"

namespace drawtest {

inline const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char16_t kDeviceFontFile[] = u"\\fonts\\DejaVuSans.ttf";

// Copies DejaVu Sans into the device and adds it for this program; "Tahoma" is then drawn with
// this file whatever the host has.
inline void InstallTestFont() {
  ASSERT_TRUE(nvtest::InstallIntoDevice(kFontFile, kDeviceFontFile));
  ASSERT_GT(AddFontResourceW(kDeviceFontFile), 0);
}

// The screen resolution the suite's scaling uses (as DetectScreenDpi would have found it).
inline void SetScreenDpi(int dpi) {
  ScreenDpi().x = dpi;
  ScreenDpi().y = dpi;
  ScreenDpi().base = 96;
  ScreenDpi().highRes = dpi > 139;
}

inline uint32_t Pixel(BYTE r, BYTE g, BYTE b) { return ((uint32_t)r << 16) | ((uint32_t)g << 8) | b; }
inline BYTE Red(uint32_t p) { return (BYTE)(p >> 16); }
inline BYTE Green(uint32_t p) { return (BYTE)(p >> 8); }
inline BYTE Blue(uint32_t p) { return (BYTE)p; }

// A memory DC over a top-down 32-bit DIB section whose pixels the test reads directly.
class Dib {
 public:
  Dib(int width, int height, COLORREF background) : m_width(width), m_height(height) {
    m_dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<uint32_t*>(bits);
    m_previous = SelectObject(m_dc, m_bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, width, height};
    FillRect(m_dc, &all, brush);
    DeleteObject(brush);
  }
  ~Dib() {
    SelectObject(m_dc, m_previous);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  HDC dc() const { return m_dc; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  bool ok() const { return m_dc && m_bits; }
  // 0x00RRGGBB (the fourth byte dropped).
  uint32_t At(int x, int y) const { return m_bits[(size_t)y * m_width + x] & 0x00FFFFFFu; }

 private:
  int m_width, m_height;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previous = nullptr;
  uint32_t* m_bits = nullptr;
};

// The pixels that pass a test: how many and their bounding box (right and bottom exclusive;
// an empty box when none).
struct Ink {
  int count = 0;
  RECT box = {0, 0, 0, 0};
};

inline Ink Find(const Dib& dib, const std::function<bool(uint32_t)>& test) {
  Ink ink;
  for (int y = 0; y < dib.height(); ++y) {
    for (int x = 0; x < dib.width(); ++x) {
      if (!test(dib.At(x, y))) continue;
      if (ink.count == 0) {
        ink.box = {x, y, x + 1, y + 1};
      } else {
        if (x < ink.box.left) ink.box.left = x;
        if (y < ink.box.top) ink.box.top = y;
        if (x + 1 > ink.box.right) ink.box.right = x + 1;
        if (y + 1 > ink.box.bottom) ink.box.bottom = y + 1;
      }
      ++ink.count;
    }
  }
  return ink;
}

// Every channel within tolerance of the colour.
inline std::function<bool(uint32_t)> Near(uint32_t colour, int tolerance) {
  return [colour, tolerance](uint32_t p) {
    auto d = [](int a, int b) { return a > b ? a - b : b - a; };
    return d(Red(p), Red(colour)) <= tolerance && d(Green(p), Green(colour)) <= tolerance &&
           d(Blue(p), Blue(colour)) <= tolerance;
  };
}

}  // namespace drawtest
