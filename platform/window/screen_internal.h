// The device screen's settings, as the screen's device context and GetSystemMetrics report
// them. Internal to the area.
#pragma once

#include "platform/base/types.h"

namespace nvwin {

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

// The default window procedure's part for the screen: answers the "NvDevice Screenshot" request
// (wParam: the request's number) by writing run/screenshot-<number>.png and setting the named
// event "NvDevice Screenshot <number>". 0 for every other message.
LRESULT DefScreenMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace nvwin
