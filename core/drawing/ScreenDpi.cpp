#include "core/drawing/ScreenDpi.h"

#include "platform/base/device_reset.h"
#include "platform/window/screen.h"

CScreenDpi& ScreenDpi() {
  static CScreenDpi dpi;
  return dpi;
}

void DetectScreenDpi() {
  CScreenDpi& dpi = ScreenDpi();
  if (dpi.x != 0) return;
  HDC hdc = GetDC(nullptr);
  dpi.x = GetDeviceCaps(hdc, LOGPIXELSX);
  dpi.y = GetDeviceCaps(hdc, LOGPIXELSY);
  if (hdc) ReleaseDC(nullptr, hdc);
  dpi.base = 96;
  dpi.highRes = dpi.x > 139;
}

int ScaleX(int value) {
  const CScreenDpi& dpi = ScreenDpi();
  if (dpi.base <= 0) return value;
  return (value * dpi.x + 48) / 96;
}

int ScaleY(int value) {
  const CScreenDpi& dpi = ScreenDpi();
  if (dpi.base <= 0) return value;
  return (value * dpi.y + 48) / 96;
}

namespace {

// A test program's next case reads the DPI of its own device, as a new process does.
void ForgetScreenDpi() {
  ScreenDpi() = CScreenDpi();
}

const bool kForgetsScreenDpi = nvbase::AddDeviceReset(&ForgetScreenDpi);

}  // namespace

