// The image cache is shared by every location, and its file names start with the location's
// code: the names are matched field by field, because a search pattern alone ("ABC-2*") would
// also take map 23's images, and "ABC*" another location's "ABCD-1.jpg".
#include "core/maps/CachedImages.h"

#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/text/SharedString.h"
#include "core/text/TextHelpers.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

const LPCWSTR kRememberedValues[] = {u"ImageCRC", u"AnimateCurrent", u"LastDownloadSize"};

// Reads a run of digits; false when there is none.
bool SkipNumber(LPCWSTR* p, int* value) {
  if (!iswdigit(**p)) return false;
  long long number = 0;
  while (iswdigit(**p)) {
    if (number < 1000000000) number = number * 10 + (**p - u'0');
    ++*p;
  }
  *value = (int)number;
  return true;
}

bool SkipWord(LPCWSTR* p, LPCWSTR word) {
  const size_t length = wcslen(word);
  if (_wcsnicmp(*p, word, length) != 0) return false;
  *p += length;
  return true;
}

// "<n>[-<frame>]." with n the map (any map when map < 0).
bool MatchesMapNumber(LPCWSTR p, int map, bool frameAllowed) {
  int number = 0;
  if (!SkipNumber(&p, &number)) return false;
  if (map >= 0 && number != map) return false;
  if (frameAllowed && *p == u'-') {
    ++p;
    int frame = 0;
    if (!SkipNumber(&p, &frame)) return false;
  }
  return *p == u'.';
}

bool IsImageExtension(LPCWSTR name) {
  WCHAR upper[MAX_PATH];
  wcsncpy(upper, name, MAX_PATH - 1);
  upper[MAX_PATH - 1] = 0;
  _wcsupr(upper);
  return wcsstr(upper, u".BMP") || wcsstr(upper, u".JPG");
}

void ClearRememberedValues(HKEY mapKey) {
  for (LPCWSTR name : kRememberedValues) (void)RegDeleteValueW(mapKey, name);
}

// The remembered values of every sub-key (map) of the key.
void ClearRememberedValuesOfAllMaps(HKEY location) {
  for (DWORD i = 0;; ++i) {
    WCHAR name[2049];
    DWORD length = 2049;
    if (RegEnumKeyExW(location, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    HKEY map = nullptr;
    if (RegOpenKeyExW(location, name, 0, KEY_ALL_ACCESS, &map) != ERROR_SUCCESS) continue;
    ClearRememberedValues(map);
    RegCloseKey(map);
  }
}

void ClearRegistry(LPCWSTR code, int mapIndex) {
  HKEY product = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY, 0, KEY_ALL_ACCESS, &product) !=
      ERROR_SUCCESS)
    return;
  if (code) {
    HKEY location = nullptr;
    if (RegOpenKeyExW(product, code, 0, KEY_ALL_ACCESS, &location) == ERROR_SUCCESS) {
      if (mapIndex >= NV_CACHED_IMAGES_ALL_MAPS) {
        ClearRememberedValuesOfAllMaps(location);
      } else {
        WCHAR name[32];
        swprintf(name, 32, u"Map%d", mapIndex);
        HKEY map = nullptr;
        if (RegOpenKeyExW(location, name, 0, KEY_ALL_ACCESS, &map) == ERROR_SUCCESS) {
          ClearRememberedValues(map);
          RegCloseKey(map);
        }
      }
      RegCloseKey(location);
    }
  } else {
    for (DWORD i = 0;; ++i) {
      WCHAR name[2049];
      DWORD length = 2049;
      if (RegEnumKeyExW(product, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      HKEY location = nullptr;
      if (RegOpenKeyExW(product, name, 0, KEY_ALL_ACCESS, &location) != ERROR_SUCCESS) continue;
      ClearRememberedValuesOfAllMaps(location);
      RegCloseKey(location);
    }
  }
  RegFlushKey(product);
  RegCloseKey(product);
}

}  // namespace

bool IsCachedImageOf(LPCWSTR name, LPCWSTR code, int map) {
  if (!name || !code || !*code) return false;
  const size_t codeLength = wcslen(code);
  if (_wcsnicmp(name, code, codeLength) != 0 || name[codeLength] != u'-') return false;
  LPCWSTR p = name + codeLength + 1;
  if (SkipWord(&p, u"thumb")) return *p == u'.' || MatchesMapNumber(p, map, true);
  if (SkipWord(&p, u"icon")) return MatchesMapNumber(p, map, false);
  return MatchesMapNumber(p, map, true);
}

void DeleteImageFiles(LPCWSTR pattern, bool (*accept)(LPCWSTR name, LPCWSTR code, int map),
                      LPCWSTR code, int map) {
  const LPCWSTR folder = DataPaths().m_CachePath.GetText();
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (wcscmp(entry.cFileName, u".") == 0 || wcscmp(entry.cFileName, u"..") == 0) continue;
    if (!IsImageExtension(entry.cFileName)) continue;
    if (accept && !accept(entry.cFileName, code, map)) continue;
    SharedString path;
    path.Format(u"%s\\%s", folder, entry.cFileName);
    // A file that cannot be deleted is passed over: the next clearing tries again.
    (void)DeleteFileW(path);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

void DeleteCachedImages(LPCWSTR locationCode, int mapIndex) {
  const bool oneLocation = locationCode && *locationCode;
  // A code that could name a path outside the cache, or a foreign key, clears nothing.
  if (oneLocation && !IsSafeLocationCode(locationCode)) {
    LogMessage(u"DeleteCachedImages - location code refused");
    return;
  }
  const LPCWSTR folder = DataPaths().m_CachePath.GetText();
  SharedString pattern;
  if (oneLocation) {
    pattern.Format(u"%s\\%s-*.*", folder, locationCode);
    DeleteImageFiles(pattern, IsCachedImageOf, locationCode,
                     mapIndex >= NV_CACHED_IMAGES_ALL_MAPS ? -1 : mapIndex);
  } else if (mapIndex >= NV_CACHED_IMAGES_ALL_MAPS) {
    pattern.Format(u"%s\\*.*", folder);
    DeleteImageFiles(pattern, nullptr, nullptr, -1);
  }
  // One map of no location names no file: only the remembered values go.
  ClearRegistry(oneLocation ? locationCode : nullptr, mapIndex);
}
