// The device screen's settings, as the screen's device context and GetSystemMetrics report
// them. Internal to the platform.
#pragma once

#include "platform/base/types.h"

namespace nvgdi {

struct ScreenSettings {
  int width = 240;
  int height = 320;
  int dpiX = 96;
  int dpiY = 96;
  int bitsPerPixel = 32;
};

// Read from HKEY_LOCAL_MACHINE "Platform" on every call, so a change made with nvdevice is seen
// at once; missing or unusable values give the defaults (QVGA portrait at 96 DPI).
ScreenSettings ReadScreenSettings();

}  // namespace nvgdi
