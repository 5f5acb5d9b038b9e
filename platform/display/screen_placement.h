// Where the device's screen lies in the host window, and the window size that shows it best:
// the largest whole-number scale that fits, so every device pixel becomes an even square of host
// pixels; only a screen larger than the room available is shrunk, keeping its proportions. The
// same placement turns a host mouse position back into the device pixel under it, so the stylus
// lands where the picture shows it.
#pragma once

#include "platform/base/types.h"

namespace nvdisplay {

class ScreenPlacement {
 public:
  // The device screen (deviceWidth x deviceHeight, both at least 1) shown in a host area of
  // areaWidth x areaHeight pixels: as large as fits, whole-number where it fits, centred.
  ScreenPlacement(int deviceWidth, int deviceHeight, int areaWidth, int areaHeight);

  // The host rectangle the screen is drawn into (never empty).
  [[nodiscard]] RECT Target() const { return target_; }
  [[nodiscard]] int Width() const { return target_.right - target_.left; }
  [[nodiscard]] int Height() const { return target_.bottom - target_.top; }
  // Whole-number scale factor, or 0 when the screen had to be shrunk to fit.
  [[nodiscard]] int WholeScale() const { return wholeScale_; }

  // The device pixel under a host point, kept on the screen: a stylus cannot leave it, so a
  // drag that goes past the edge stays at the edge.
  [[nodiscard]] POINT ToDevice(int hostX, int hostY) const;

 private:
  int deviceWidth_;
  int deviceHeight_;
  int wholeScale_ = 0;
  RECT target_{};
};

}  // namespace nvdisplay
