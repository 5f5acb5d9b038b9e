// The skin text style's defaults and the program's TODAY and HIGHLIGHTTEXT colours.
#include "core/drawing/SkinServices.h"

namespace {
constexpr DWORD Colour(BYTE red, BYTE green, BYTE blue) {
  return (DWORD)red | ((DWORD)green << 8) | ((DWORD)blue << 16);
}
}  // namespace

DWORD SkinTodayTextColour = Colour(128, 128, 128);
DWORD SkinHighlightTextColour = Colour(192, 192, 255);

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
