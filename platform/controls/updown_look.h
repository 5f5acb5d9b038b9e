// How an up-down looks: two arrow buttons side by side (horizontal) or stacked, the one held
// down inverted, arrows sized for the DPI.
#pragma once

#include "platform/draw/gdi.h"

namespace nvctl {

struct UpDownLook {
  bool horizontal = false;
  bool enabled = true;
  int pressed = 0;  // -1 the lower (left or bottom) button, +1 the upper (right or top), 0 none
};

// The two halves of the client rectangle: the one that lowers (left, bottom) and the one that
// raises (right, top).
void UpDownHalves(const RECT& client, bool horizontal, RECT* lower, RECT* upper);
void PaintUpDown(HDC dc, const RECT& client, const UpDownLook& look);

}  // namespace nvctl
