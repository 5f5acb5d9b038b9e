// The small clock face a location tab of the home-screen item can carry: a circle with an hour
// and a minute hand, in one colour, for the location's local time.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// Draws the face in the largest square at the rectangle's left and top edges; hands 2 px wide
// once the radius exceeds 10 px. The hour hand is 5/7 of the radius (at least 3 px).
void DrawAnalogClock(HDC dc, const RECT& rect, int hour, int minute, COLORREF colour);

// Where a hand of the length ends from the centre for a turn of `fraction` (0 = straight up,
// clockwise), truncated as drawn.
[[nodiscard]] POINT ClockHandEnd(POINT centre, int length, double fraction);
