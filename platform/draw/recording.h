// Recording of drawing calls, kept apart from the drawing header so that only tests (and the
// drawing area that implements it) can see it; the suite itself never records.
#pragma once

#include <string>
#include <vector>

#include "platform/draw/gdi.h"

namespace nvgdi {

// From now on every call made on the DC is also written down as one text, for example
// "FillRect({0,0,10,10}, brush RGB(255,0,0))" or
// "DrawTextW(\"Nimbova\", {0,0,200,26}, DT_CENTER|DT_CALCRECT) = 14 {0,0,52,14}".
void StartRecording(HDC hdc);
// The texts written since StartRecording (or the previous TakeRecording); recording goes on.
std::vector<std::string> TakeRecording(HDC hdc);

}  // namespace nvgdi
