#include "core/drawing/SkinServices.h"

namespace {
constexpr DWORD Colour(BYTE red, BYTE green, BYTE blue) {
  return (DWORD)red | ((DWORD)green << 8) | ((DWORD)blue << 16);
}
}  // namespace

DWORD SkinTodayTextColour = Colour(128, 128, 128);
DWORD SkinHighlightTextColour = Colour(192, 192, 255);
