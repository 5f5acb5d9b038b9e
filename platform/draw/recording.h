// Recording of drawing calls, kept apart from the drawing header so that only tests (and the
// drawing area that implements it) can see it; the suite itself never records.
#pragma once

#include <string>
#include <vector>

#include "platform/draw/gdi.h"

namespace nvgdi {

// A text a DC drew while drawn texts are watched, in the DC's device coordinates (on a window's
// DC: the screen's): the box it was given (the DC's drawable part when none), the rectangle its
// lines took before any clipping, and the part of the device the DC could draw on.
struct DrawnText {
  std::u16string text;
  RECT box{};
  RECT ink{};
  RECT bounds{};
  UINT format = 0;
  // A line was cut short with an ellipsis to fit its box.
  bool shortened = false;
  // Drawn on the screen or a window (not on a memory DC).
  bool screen = false;
};

// While on, every text drawn through DrawTextW (measuring left out) or ExtTextOutW on any DC of
// the process is kept; a screen test then asks whether each stayed inside its box.
void WatchDrawnTexts(bool on);
std::vector<DrawnText> TakeDrawnTexts();

// From now on every call made on the DC is also written down as one text, for example
// "FillRect({0,0,10,10}, brush RGB(255,0,0))" or
// "DrawTextW(\"Nimbova\", {0,0,200,26}, DT_CENTER|DT_CALCRECT) = 14 {0,0,52,14}".
void StartRecording(HDC hdc);
// The texts written since StartRecording (or the previous TakeRecording); recording goes on.
std::vector<std::string> TakeRecording(HDC hdc);

}  // namespace nvgdi
