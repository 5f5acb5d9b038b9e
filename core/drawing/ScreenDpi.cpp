#include "core/drawing/ScreenDpi.h"

#include "platform/base/device_reset.h"
#include "platform/draw/gdi.h"
#include "platform/window/screen.h"

CScreenDpi& ScreenDpi() {
  static CScreenDpi dpi;
  return dpi;
}

void DetectScreenDpi() {
  CScreenDpi& dpi = ScreenDpi();
  if (dpi.x != 0) return;
  // A memory DC has the screen's resolution without the screen: the screen's DC would make the
  // program's framebuffer and publish it, which a program that only reads (the weather library's
  // first call) has no use for.
  HDC hdc = CreateCompatibleDC(nullptr);
  dpi.x = GetDeviceCaps(hdc, LOGPIXELSX);
  dpi.y = GetDeviceCaps(hdc, LOGPIXELSY);
  if (hdc) DeleteDC(hdc);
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

