// How much of its skin the custom view can scroll to, and the bars that show where it is. A
// skin's layout tells its height only through ";HEIGHT" and its nested windows; the default skin
// places its forecast row below a landscape view's height without either, so the view renders
// into room below the laid-out height and scrolls down to the lowest row the skin painted.
#include <algorithm>
#include <cstdint>

#include "console/views/ConsoleViewDrawing.h"
#include "console/views/custom/NVConsoleViewCustom.h"
#include "core/drawing/ScreenDpi.h"
#include "platform/window/window.h"

namespace {

// The room rendered below the laid-out height: the view's height again, and at least a portrait
// QVGA screen's height, so that a skin made for portrait is whole in landscape.
constexpr int kProbeRows = 320;
constexpr int kBarThickness = 4;
constexpr int kShortestThumb = 12;
constexpr int kBottomMargin = 4;
constexpr COLORREF kTrackColour = RGB(224, 224, 224);
constexpr COLORREF kThumbColour = RGB(128, 128, 128);

constexpr uint32_t kWhite = 0xFFFFFF;

// The lowest row of [top, bottom) of the DC that holds anything but white, -1 for none. The rows
// are copied into a bitmap whose pixels can be read at once.
int LowestPaintedRow(HDC source, int width, int top, int bottom) {
  const int rows = bottom - top;
  if (rows <= 0 || width <= 0) return -1;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -rows;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section) return -1;
  HDC copy = CreateCompatibleDC(source);
  int lowest = -1;
  if (copy && bits) {
    HGDIOBJ old = SelectObject(copy, section);
    if (BitBlt(copy, 0, 0, width, rows, source, 0, top, SRCCOPY)) {
      const auto* pixels = static_cast<const uint32_t*>(bits);
      for (int row = rows - 1; row >= 0 && lowest < 0; --row) {
        const uint32_t* line = pixels + static_cast<size_t>(row) * static_cast<size_t>(width);
        if (std::any_of(line, line + width, [](uint32_t p) { return (p & kWhite) != kWhite; })) {
          lowest = top + row;
        }
      }
    }
    SelectObject(copy, old);
  }
  if (copy) DeleteDC(copy);
  DeleteObject(section);
  return lowest;
}

// The thumb's start and length on a track as long as the view, which shows that much of `whole`
// pixels scrolled by `offset` (0 or negative); the thumb is no shorter than `shortest`.
void PlaceThumb(int track, int whole, int offset, int shortest, int* start, int* length) {
  *length = std::clamp(track * track / whole, std::min(shortest, track), track);
  const int hidden = whole - track;
  *start = hidden > 0 ? (track - *length) * std::clamp(-offset, 0, hidden) / hidden : 0;
}

// A bar along `track` (the view's right edge when vertical, else its bottom edge) with the thumb
// for `whole` pixels scrolled by `offset`.
void PaintBar(HDC dc, RECT track, bool vertical, int whole, int offset) {
  FillSolidRectangle(dc, track, kTrackColour);
  LONG& from = vertical ? track.top : track.left;
  LONG& to = vertical ? track.bottom : track.right;
  const int shortest = vertical ? ScaleY(kShortestThumb) : ScaleX(kShortestThumb);
  int start = 0, length = 0;
  PlaceThumb(to - from, whole, offset, shortest, &start, &length);
  from += start;
  to = from + length;
  FillSolidRectangle(dc, track, kThumbColour);
}

}  // namespace

int CNVConsoleViewCustom::ProbeHeight(int laidOut) const {
  return laidOut + std::max(m_nCacheHeight, ScaleY(kProbeRows));
}

int CNVConsoleViewCustom::PaintedHeight(int laidOut) const {
  if (!m_pCache) return laidOut;
  const int lowest =
      LowestPaintedRow(m_pCache->GetDC(), m_pCache->GetWidth(), laidOut, m_pCache->GetHeight());
  if (lowest < 0) return laidOut;
  return std::min(lowest + 1 + ScaleY(kBottomMargin), m_pCache->GetHeight());
}

void CNVConsoleViewCustom::PaintScrollBars(HDC dc, const RECT& view) const {
  const int width = view.right - view.left;
  const int height = view.bottom - view.top;
  if (width <= 0 || height <= 0) return;
  if (m_nContentHeight > height) {
    PaintBar(dc, RECT{view.right - ScaleX(kBarThickness), view.top, view.right, view.bottom},
             true, m_nContentHeight, m_nScrollY);
  }
  if (m_nContentWidth > width) {
    PaintBar(dc, RECT{view.left, view.bottom - ScaleY(kBarThickness), view.right, view.bottom},
             false, m_nContentWidth, m_nScrollX);
  }
}
