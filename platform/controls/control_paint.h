// What the standard controls share in painting: the font they draw with (the one given by
// WM_SETFONT, else the system font), the parent's colour answer, and the text of the window.
#pragma once

#include <string>

#include "platform/draw/gdi.h"
#include "platform/window/window.h"

namespace nvctl {

// The control's font for drawing: the one it was given, else the system font.
[[nodiscard]] HFONT FontOrSystem(HFONT given);
// Asks the parent for the background brush with the colour message; null when it gives none,
// so that the control fills with its own colour.
[[nodiscard]] HBRUSH ParentBrush(HWND control, HDC dc, UINT colourMessage);
[[nodiscard]] std::u16string WindowText(HWND hwnd);
// Device pixels for a length given at 96 DPI, so that the controls read alike on QVGA and VGA.
[[nodiscard]] int Scaled(HDC dc, int pixelsAt96);

}  // namespace nvctl
