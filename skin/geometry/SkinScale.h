// Skin files give pixel values either for a 96-DPI screen or, when marked HIDPI, for a
// high-resolution one; these turn such a value into device pixels for the screen in use.
#pragma once

// The largest pixel value a skin may give (a position, size or step, as written and as worked
// out from percentages and edges): several screens of any device, and small enough that the
// sums painting makes of such values, and the bitmap a view renders a skin into, stay far within
// their bounds. The readers refuse a skin that gives a larger one (SkinGeometry.h); the scaling
// below holds what it is given there too.
constexpr int kLargestSkinValue = 4096;

// The value in device pixels, with the horizontal (X) or vertical (Y) screen DPI. The magnitude
// is scaled and the sign kept; with the screen's DPI still unknown the value stays as it is. A
// value beyond kLargestSkinValue counts as that.
[[nodiscard]] int ScaleSkinX(int value, bool hiRes, bool hiDpi);
[[nodiscard]] int ScaleSkinY(int value, bool hiRes, bool hiDpi);
