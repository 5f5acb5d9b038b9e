// Skin files give pixel values either for a 96-DPI screen or, when marked HIDPI, for a
// high-resolution one; these turn such a value into device pixels for the screen in use.
#pragma once

// The value in device pixels, with the horizontal (X) or vertical (Y) screen DPI. The magnitude
// is scaled and the sign kept; with the screen's DPI still unknown the value stays as it is.
[[nodiscard]] int ScaleSkinX(int value, bool hiRes, bool hiDpi);
[[nodiscard]] int ScaleSkinY(int value, bool hiRes, bool hiDpi);
