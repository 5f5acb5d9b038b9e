// The device context of the headless screen: it only answers GetDeviceCaps. A context takes the
// screen's settings when it is made.
#include <mutex>
#include <unordered_set>

#include "platform/window/screen.h"
#include "platform/window/screen_internal.h"
#include "platform/window/window.h"

namespace nvwin {
namespace {

struct ScreenDC {
  ScreenSettings settings;
};

struct DCTable {
  std::mutex m;
  std::unordered_set<ScreenDC*> live;
};
DCTable& T() {
  static DCTable* t = new DCTable;
  return *t;
}

}  // namespace
}  // namespace nvwin

using namespace nvwin;

HDC GetDC(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto* dc = new ScreenDC{ReadScreenSettings()};
  std::lock_guard<std::mutex> lk(T().m);
  T().live.insert(dc);
  return reinterpret_cast<HDC>(dc);
}

int ReleaseDC(HWND, HDC hdc) {
  auto* dc = reinterpret_cast<ScreenDC*>(hdc);
  {
    std::lock_guard<std::mutex> lk(T().m);
    if (!T().live.erase(dc)) return 0;
  }
  delete dc;
  return 1;
}

int GetDeviceCaps(HDC hdc, int index) {
  auto* dc = reinterpret_cast<ScreenDC*>(hdc);
  std::lock_guard<std::mutex> lk(T().m);
  if (!T().live.count(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const ScreenSettings& s = dc->settings;
  switch (index) {
    case HORZRES:
      return s.width;
    case VERTRES:
      return s.height;
    case BITSPIXEL:
      return s.bitsPerPixel;
    case PLANES:
      return 1;
    case LOGPIXELSX:
      return s.dpiX;
    case LOGPIXELSY:
      return s.dpiY;
    default:
      return 0;
  }
}
