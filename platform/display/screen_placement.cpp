// The arithmetic of the host window's picture; kept apart from SDL so that it is plain to test.
#include "platform/display/screen_placement.h"

#include <algorithm>

namespace nvdisplay {

ScreenPlacement::ScreenPlacement(int deviceWidth, int deviceHeight, int areaWidth,
                                 int areaHeight)
    : deviceWidth_(std::max(deviceWidth, 1)), deviceHeight_(std::max(deviceHeight, 1)) {
  // A host that reports no room at all still gets the screen at its own size.
  if (areaWidth < 1 || areaHeight < 1) {
    areaWidth = deviceWidth_;
    areaHeight = deviceHeight_;
  }
  int scale = std::min(areaWidth / deviceWidth_, areaHeight / deviceHeight_);
  int width, height;
  if (scale >= 1) {
    wholeScale_ = scale;
    width = deviceWidth_ * scale;
    height = deviceHeight_ * scale;
  } else {
    // Shrunk by the tighter of the two sides; 64-bit so that large sizes cannot overflow.
    bool widthBinds = (long long)areaWidth * deviceHeight_ <= (long long)areaHeight * deviceWidth_;
    width = widthBinds ? areaWidth : (int)((long long)deviceWidth_ * areaHeight / deviceHeight_);
    height = widthBinds ? (int)((long long)deviceHeight_ * areaWidth / deviceWidth_) : areaHeight;
    width = std::max(width, 1);
    height = std::max(height, 1);
  }
  target_.left = (areaWidth - width) / 2;
  target_.top = (areaHeight - height) / 2;
  target_.right = target_.left + width;
  target_.bottom = target_.top + height;
}

POINT ScreenPlacement::ToDevice(int hostX, int hostY) const {
  auto axis = [](int host, LONG start, int size, int device) {
    long long cell = ((long long)host - start) * device / size;
    return (LONG)std::clamp<long long>(cell, 0, device - 1);
  };
  return POINT{axis(hostX, target_.left, Width(), deviceWidth_),
               axis(hostY, target_.top, Height(), deviceHeight_)};
}

}  // namespace nvdisplay
