// The headless device screen: its size, resolution and orientation come from the device
// settings.
#include "platform/draw/screen_settings.h"

#include <utility>

#include "platform/registry/registry.h"

namespace nvgdi {
namespace {

// A setting that is missing, of another type or not a plausible screen figure keeps its default.
void ReadSetting(HKEY key, LPCWSTR name, int maxValue, int* value) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) !=
      ERROR_SUCCESS) {
    return;
  }
  if (type != REG_DWORD || size != sizeof data) return;
  if (data == 0 || data > (DWORD)maxValue) return;
  *value = (int)data;
}

}  // namespace

ScreenSettings ReadScreenSettings() {
  // Asking about the screen leaves the caller's last error alone.
  DWORD savedError = GetLastError();
  ScreenSettings s;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    ReadSetting(key, u"ScreenWidth", 16384, &s.width);
    ReadSetting(key, u"ScreenHeight", 16384, &s.height);
    ReadSetting(key, u"DpiX", 4800, &s.dpiX);
    ReadSetting(key, u"DpiY", 4800, &s.dpiY);
    // Turned a quarter (90 or 270 degrees), the screen is as wide as it was high.
    int orientation = 0;
    ReadSetting(key, u"Orientation", 359, &orientation);
    if (orientation == 90 || orientation == 270) std::swap(s.width, s.height);
    RegCloseKey(key);
  }
  SetLastError(savedError);
  return s;
}

}  // namespace nvgdi
