// The skin text style's defaults and the program's TODAY and HIGHLIGHTTEXT colours.
#include "core/drawing/SkinServices.h"

#include <atomic>

namespace {
// Red goes into the lowest byte and blue into the third: (192, 192, 255) gives 0x00FFC0C0.
constexpr DWORD Colour(BYTE red, BYTE green, BYTE blue) {
  return (DWORD)red | ((DWORD)green << 8) | ((DWORD)blue << 16);
}

// Read by whichever thread draws a skin.
std::atomic<DWORD>& TodayTextColour() {
  static std::atomic<DWORD> colour{Colour(128, 128, 128)};
  return colour;
}

std::atomic<DWORD>& HighlightTextColour() {
  static std::atomic<DWORD> colour{Colour(192, 192, 255)};
  return colour;
}
}  // namespace

// Each colour is read and written whole, but the two are independent: a reader may see one already
// changed and the other not yet.
DWORD GetSkinTodayTextColour() { return TodayTextColour().load(); }
DWORD GetSkinHighlightTextColour() { return HighlightTextColour().load(); }
void SetSkinTodayTextColour(DWORD colour) { TodayTextColour().store(colour); }
void SetSkinHighlightTextColour(DWORD colour) { HighlightTextColour().store(colour); }

// These values repeat the member initialisers in the header; the constructor runs this after them,
// so a default must be changed in both places.
void SkinTextStyle::SetDefaults() {
  size = 7.5f;
  face.clear();
  weight = 400;
  upperCase = false;
  lowerCase = false;
  shadow = false;
  glow = false;
  glowExpand = 1;
  textColour = 0;
  themeColour = false;
  glowColour = SKIN_GLOW_COLOUR_INVERSE;
  angle = 0;
  italic = false;
  underline = false;
}
