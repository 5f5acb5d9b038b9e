// Skin files give pixel values either for a 96-DPI screen or, when marked HIDPI, for a
// high-resolution one; these turn such a value into device pixels for the screen in use.
#pragma once

// Skin values are held within this, far beyond any screen, so that a damaged file cannot
// overflow the sums of positions, sizes and steps that painting makes of them. Every pixel value
// of a skin passes the scaling below, which holds it there before it scales it.
constexpr int kLargestSkinValue = 1 << 20;

// The value in device pixels, with the horizontal (X) or vertical (Y) screen DPI. The magnitude
// is scaled and the sign kept; with the screen's DPI still unknown the value stays as it is. A
// value beyond kLargestSkinValue counts as that.
[[nodiscard]] int ScaleSkinX(int value, bool hiRes, bool hiDpi);
[[nodiscard]] int ScaleSkinY(int value, bool hiRes, bool hiDpi);
