// Finding a text on a screenshot of a program: the text is drawn here through the same drawing
// layer, in the font the program uses, and its dark pixels are looked for anywhere on the
// screen. So a test that drives programs from outside can tell which values a view shows, not
// only that it shows some.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/tests/support/console_screen_testutil.h"
#include "platform/draw/gdi.h"

namespace consoletest {

// A text's ink: width x height flags, true where the drawn text is dark.
struct TextInk {
  int width = 0, height = 0;
  std::vector<bool> dark;
};

inline bool IsInk(uint32_t rgb) {
  const int r = (int)(rgb >> 16) & 0xFF, g = (int)(rgb >> 8) & 0xFF, b = (int)rgb & 0xFF;
  return r * 3 + g * 6 + b < 128 * 10;
}

// The text drawn black on white in Tahoma of the pixel height and weight, cut to its ink.
inline TextInk DrawInk(const std::u16string& text, int pixelHeight, int weight) {
  TextInk ink;
  const int width = pixelHeight * ((int)text.size() + 2), height = pixelHeight * 2;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dc || !bitmap || !bits) return ink;
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  LOGFONTW font{};
  font.lfHeight = -pixelHeight;
  font.lfWeight = weight;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), font.lfFaceName);
  HFONT hfont = CreateFontIndirectW(&font);
  HGDIOBJ oldFont = SelectObject(dc, hfont);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  RECT box{2, 2, width, height};
  DrawTextW(dc, text.c_str(), -1, &box, DT_SINGLELINE | DT_NOPREFIX);
  const auto* pixels = static_cast<const uint32_t*>(bits);
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (IsInk(pixels[y * width + x])) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right >= 0) {
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) ink.dark.push_back(IsInk(pixels[y * width + x]));
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(hfont);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ink;
}

// Whether the screen shows the text in that font, dark on a light ground: somewhere the ink's
// box matches the screen's dark pixels but for a few at the glyphs' soft edges (or for at most
// allowedWrong pixels, where texts that differ in one small digit must be told apart). *at
// receives the box's top left corner, the topmost such place. A box whose count of dark pixels
// differs from the text's by more than is allowed cannot match, so the counts (from a table of
// sums over the screen) rule out nearly every place before any pixel is compared: the search
// stays short at VGA and on a busy machine.
inline bool ShowsText(const Shot& shot, const std::u16string& text, int pixelHeight, int weight,
                      POINT* at = nullptr, int allowedWrong = -1) {
  const TextInk ink = DrawInk(text, pixelHeight, weight);
  if (ink.dark.empty()) return false;
  const int allowed = allowedWrong >= 0 ? allowedWrong : std::max(2, (int)ink.dark.size() / 25);
  const nvimgdec::Image& image = shot.image;
  const size_t w = (size_t)image.width;
  std::vector<bool> screen(w * (size_t)image.height);
  // sums[(y) * (w + 1) + x]: the dark pixels above and left of (x, y).
  std::vector<int> sums((w + 1) * ((size_t)image.height + 1), 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const bool dark = IsInk(shot.At(x, y));
      screen[(size_t)y * w + x] = dark;
      sums[(y + 1) * (w + 1) + x + 1] =
          sums[y * (w + 1) + x + 1] + sums[(y + 1) * (w + 1) + x] - sums[y * (w + 1) + x] + dark;
    }
  const int inkDark = (int)std::count(ink.dark.begin(), ink.dark.end(), true);
  auto darkIn = [&](int x, int y) {
    const size_t x2 = x + ink.width, y2 = y + ink.height;
    return sums[y2 * (w + 1) + x2] - sums[y * (w + 1) + x2] - sums[y2 * (w + 1) + x] +
           sums[y * (w + 1) + x];
  };
  for (int y = 0; y + ink.height <= image.height; ++y)
    for (int x = 0; x + ink.width <= image.width; ++x) {
      if (std::abs(darkIn(x, y) - inkDark) > allowed) continue;
      int wrong = 0;
      for (int v = 0; v < ink.height && wrong <= allowed; ++v)
        for (int u = 0; u < ink.width && wrong <= allowed; ++u)
          wrong += screen[(size_t)(y + v) * w + x + u] != ink.dark[(size_t)v * ink.width + u];
      if (wrong <= allowed) {
        if (at) *at = POINT{x, y};
        return true;
      }
    }
  return false;
}

// The top left corners of every place, top to bottom, where the text stands alone on its row of
// a menu or list: ShowsText finds it and nothing is inked for `gap` pixels after it (a row such
// as "Refresh all" does not read "Refresh"). Dark on a light ground, or, for a highlighted row,
// light on a dark one (highlighted: the screen's colours are turned first).
inline std::vector<POINT> RowsReading(const Shot& shot, const std::u16string& text,
                                      int pixelHeight, bool highlighted, int gap) {
  Shot look = shot;
  if (highlighted) {
    for (auto& p : look.image.pixels) p = (p & 0xFF000000u) | (~p & 0xFFFFFFu);
  }
  const TextInk ink = DrawInk(text, pixelHeight, FW_NORMAL);
  const int width = look.image.width, height = look.image.height;
  std::vector<POINT> rows;
  for (int from = 0; from < height;) {
    Shot part;
    part.image.width = width;
    part.image.height = height - from;
    part.image.pixels.assign(look.image.pixels.begin() + (ptrdiff_t)from * width,
                             look.image.pixels.end());
    POINT at{};
    if (!ShowsText(part, text, pixelHeight, FW_NORMAL, &at)) break;
    at.y += from;
    from = at.y + 1;
    int after = 0;
    for (int y = at.y; y < std::min(height, at.y + ink.height); ++y)
      for (int x = at.x + ink.width + 2; x < std::min(width, at.x + ink.width + gap); ++x)
        after += IsInk(look.At(x, y));
    if (after == 0) rows.push_back(at);
  }
  return rows;
}

}  // namespace consoletest
