/*
 * Fetches one RGB colour from the registry through a key held open only for the call, trying a
 * four-byte value first and a binary table second, and settling for 0 when neither can be read.
 */
#include "today/tabbar/ThemeColour.h"

#include "platform/registry/registry.h"

namespace {

constexpr DWORD kSchemeBytes = 64;
constexpr DWORD kSeventhColour = 24;

COLORREF ReadScheme(HKEY key) {
  BYTE entry[4] = {};
  DWORD size = sizeof(entry);
  if (RegQueryValueExW(key, u"6", nullptr, nullptr, entry, &size) == ERROR_SUCCESS && size == 4) {
    return RGB(entry[0], entry[1], entry[2]);
  }
  // A longer scheme than we know of is not an error: only its seventh colour matters.
  BYTE scheme[kSchemeBytes * 4] = {};
  DWORD type = 0;
  // The first query may have changed size, so the larger buffer's length is set before the second.
  size = sizeof(scheme);
  if (RegQueryValueExW(key, u"SHColor", nullptr, &type, scheme, &size) != ERROR_SUCCESS) return 0;
  if (type != REG_BINARY || size <= 28) return 0;
  return RGB(scheme[kSeventhColour], scheme[kSeventhColour + 1], scheme[kSeventhColour + 2]);
}

}  // namespace

COLORREF GetThemeColour() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Color", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  COLORREF colour = ReadScheme(key);
  RegCloseKey(key);
  return colour;
}
