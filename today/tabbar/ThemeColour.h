// The device's theme colour, which the home-screen item draws its tab lines and the status
// icon's separator in, so the item matches the colour scheme the user picked for the device.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// The colour scheme's entry "6" (4 bytes, low three used) under HKLM "SOFTWARE\Microsoft\Color";
// else the seventh colour (bytes 24 to 26) of its "SHColor" value when that is longer than 28
// bytes; else 0 (black).
[[nodiscard]] COLORREF GetThemeColour();
