// The device's choice between waiting for a person and answering boxes and dialogs at once.
#include "platform/dialog/user_at_screen.h"

#include <cstdlib>
#include <cstring>

#include "platform/registry/registry.h"

namespace nvdlg {
namespace {

bool HostDisplay() {
  const char* display = getenv("NIMBOVA_DISPLAY");
  return display && strcmp(display, "sdl") == 0;
}

bool SettingOn() {
  DWORD savedError = GetLastError();
  bool on = false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExW(key, u"UserAtScreen", nullptr, &type, reinterpret_cast<LPBYTE>(&data),
                         &size) == ERROR_SUCCESS) {
      on = type == REG_DWORD && size == sizeof data && data == 1;
    }
    RegCloseKey(key);
  }
  SetLastError(savedError);
  return on;
}

}  // namespace

bool UserAtScreen() { return HostDisplay() || SettingOn(); }

}  // namespace nvdlg
