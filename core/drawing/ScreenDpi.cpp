#include "core/drawing/ScreenDpi.h"

#include "platform/base/device_reset.h"
#include "platform/draw/gdi.h"
#include "platform/window/screen.h"

int g_ScreenDpiX = 0;
int g_ScreenDpiY = 0;
int g_BaseDpi = 0;
bool g_HighResScreen = false;

void DetectScreenDpi() {
  if (g_ScreenDpiX != 0) return;
  // A memory DC has the screen's resolution without the screen: the screen's DC would make the
  // program's framebuffer and publish it, which a program that only reads (the weather library's
  // first call) has no use for.
  HDC hdc = CreateCompatibleDC(nullptr);
  g_ScreenDpiX = GetDeviceCaps(hdc, LOGPIXELSX);
  g_ScreenDpiY = GetDeviceCaps(hdc, LOGPIXELSY);
  if (hdc) DeleteDC(hdc);
  g_BaseDpi = 96;
  g_HighResScreen = g_ScreenDpiX > 139;
}

int ScaleX(int value) {
  if (g_BaseDpi <= 0) return value;
  return (value * g_ScreenDpiX + 48) / 96;
}

int ScaleY(int value) {
  if (g_BaseDpi <= 0) return value;
  return (value * g_ScreenDpiY + 48) / 96;
}

namespace {

// A test program's next case reads the DPI of its own device, as a new process does.
void ForgetScreenDpi() {
  g_ScreenDpiX = g_ScreenDpiY = g_BaseDpi = 0;
  g_HighResScreen = false;
}

const bool kForgetsScreenDpi = nvbase::AddDeviceReset(&ForgetScreenDpi);

}  // namespace

