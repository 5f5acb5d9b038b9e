// Scaling of skin pixel values: one rule for both axes, fed with the axis's DPI.
#include "skin/geometry/SkinScale.h"

#include <algorithm>

#include "core/drawing/ScreenDpi.h"

namespace {

int ScaleWithDpi(int value, bool hiRes, bool hiDpi, int dpi) {
  value = std::clamp(value, -kLargestSkinValue, kLargestSkinValue);
  if (dpi <= 0 || hiRes == hiDpi)
    return value;
  long long n = value < 0 ? -static_cast<long long>(value) : value;
  long long scaled = hiRes ? (n * dpi + 48) / 96 : (n * 96 + dpi / 2) / dpi;
  return static_cast<int>(value < 0 ? -scaled : scaled);
}

}  // namespace

int ScaleSkinX(int value, bool hiRes, bool hiDpi) {
  return ScaleWithDpi(value, hiRes, hiDpi, ScreenDpi().x);
}

int ScaleSkinY(int value, bool hiRes, bool hiDpi) {
  return ScaleWithDpi(value, hiRes, hiDpi, ScreenDpi().y);
}
