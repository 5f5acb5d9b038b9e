// The home screen's background: a sky-coloured gradient from the top of the host's window to its
// bottom. Items paint it behind themselves (TODAYM_DRAWWATERMARK), so one part of it is drawn
// at a time, matching the whole.
#pragma once

#include "platform/draw/gdi.h"

namespace nvtoday {

class CTodayWatermark {
 public:
  static constexpr COLORREF kTop = RGB(198, 222, 247);
  static constexpr COLORREF kBottom = RGB(255, 255, 255);

  // Paints the part of the background that the rectangle covers: rect is in the DC's
  // coordinates, whose origin lies at dcOrigin of the host's client area; hostHeight is the
  // height of that area.
  static void Paint(HDC dc, const RECT& rect, POINT dcOrigin, int hostHeight);
  // The background's colour on a row of the host's client area.
  [[nodiscard]] static COLORREF ColourAt(int hostY, int hostHeight);
};

}  // namespace nvtoday
