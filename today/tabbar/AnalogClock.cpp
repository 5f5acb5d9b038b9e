/*
 * Draws a clock face as a circle with two hands, in one colour and without filling it, so what
 * lies beneath stays visible. DrawAnalogClock fits the face into the rectangle and turns the time
 * into fractions of a full turn, from which ClockHandEnd finds each hand's tip.
 */
#include "today/tabbar/AnalogClock.h"

#include <cmath>
#include <numbers>

#include "core/signalling/Verify.h"

namespace {

constexpr int kWidePenRadius = 10;
constexpr int kShortestHourHand = 3;

void Hand(HDC dc, POINT centre, int length, double fraction) {
  POINT end = ClockHandEnd(centre, length, fraction);
  MoveToEx(dc, centre.x, centre.y, nullptr);
  LineTo(dc, end.x, end.y);
}

}  // namespace

POINT ClockHandEnd(POINT centre, int length, double fraction) {
  double angle = 2 * std::numbers::pi * fraction;
  // Fraction 0 points up and grows clockwise; the cosine is subtracted because y runs downwards.
  // From centre 20, 20 with length 10, a quarter turn ends at 30, 20. The casts cut off fractions
  // of a pixel.
  return POINT{(LONG)(centre.x + length * std::sin(angle)), (LONG)(centre.y - length * std::cos(angle))};
}

void DrawAnalogClock(HDC dc, const RECT& rect, int hour, int minute, COLORREF colour) {
  NV_VERIFY(dc != nullptr);
  RECT face = rect;
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  // A longer side is cut to the shorter one, keeping the top left corner: 40 by 30 gives a face of
  // 30.
  if (width > height) face.right = face.left + height;
  if (height > width) face.bottom = face.top + width;
  int side = face.right - face.left;
  if (side <= 0) return;

  HPEN thin = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = SelectObject(dc, thin);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, face.left, face.top, face.right, face.bottom);

  POINT centre{face.left + side / 2, face.top + side / 2};
  int radius = side / 2;
  HPEN wide = nullptr;
  if (radius > kWidePenRadius) {
    wide = CreatePen(PS_SOLID, 2, colour);
    SelectObject(dc, wide);
  }
  Hand(dc, centre, radius, minute / 60.0);
  // A radius of 15 gives an hour hand of 10; tiny faces get at least 3.
  int hourLength = radius * 5 / 7;
  if (hourLength < kShortestHourHand) hourLength = kShortestHourHand;
  // Minutes move the hour hand on: 3:30 is 3.5 / 12 of a turn. Hours above 12 just add a full
  // turn, so 15 points where 3 does.
  Hand(dc, centre, hourLength, (hour + minute / 60.0) / 12.0);

  SelectObject(dc, oldBrush);
  // The DC gets its first pen back before the deletes, as GDI does not delete a pen that is still
  // selected.
  SelectObject(dc, oldPen);
  if (wide) DeleteObject(wide);
  DeleteObject(thin);
}
