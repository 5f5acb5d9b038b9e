/*
 * Keeps a skin file and a count of shown maps for each index of the location list, in a vector
 * behind a lock of its own. A load reads the registry into a fresh vector and swaps it in, so a
 * lookup sees the old set or the new one, not a mixture. Lookups by index answer empty or 0
 * outside the vector. Setting a skin writes the registry first and then the vector; the remaining
 * functions work on the location or map record itself.
 */
#include "today/locations/TodayLocationExtras.h"

#include <algorithm>
#include <vector>

#include "core/drawing/GraphicsLibrary.h"
#include "core/locations/LocationList.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/signalling/Guarded.h"
#include "platform/registry/registry.h"

namespace {

struct Extras {
  std::u16string skin;
  int mapsShown = 0;
};

// The extras of every loaded location by its index, with their lock.
CGuarded<std::vector<Extras>>& AllExtras() {
  static CGuarded<std::vector<Extras>> extras;
  return extras;
}

int CountMapsShown(CWeatherForecast* location) {
  int shown = 0;
  // Nothing bounds the count: the first null map ends it.
  for (int i = 0;; ++i) {
    CMapImage* map = location->GetMap(i);
    if (!map) break;
    // The defaults decide for missing values: without Enable a map counts as enabled, without
    // DisplayRadarImage as not shown. Of three maps with Enable 0, with DisplayRadarImage 1 alone,
    // and with neither value, one is counted.
    DWORD enable = 1, display = 0;
    if (RegReadDword(HKEY_CURRENT_USER, map->GetKeyPath(), u"Enable", &enable) && enable == 0) continue;
    if (RegReadDword(HKEY_CURRENT_USER, map->GetKeyPath(), u"DisplayRadarImage", &display) && display != 0) ++shown;
  }
  return shown;
}

}  // namespace

void LoadTodayLocationExtras() {
  std::vector<Extras> extras((size_t)std::max(GetLocationCount(), 0));
  for (size_t i = 0; i < extras.size(); ++i) {
    CWeatherForecast* location = GetLocation((int)i);
    // A skipped location keeps its empty entry, so later entries still match their list index.
    if (!location || location->m_CityCode.IsEmpty()) continue;
    (void)RegReadString(HKEY_CURRENT_USER, location->GetRegistryKey(), u"SkinFilename", &extras[i].skin);
    extras[i].mapsShown = CountMapsShown(location);
  }
  AllExtras().Lock()->swap(extras);
}

void ClearTodayLocationExtras() { AllExtras().Lock()->clear(); }

std::u16string TodayLocationSkin(int location) {
  auto extras = AllExtras().Lock();
  return location >= 0 && (size_t)location < extras->size() ? (*extras)[(size_t)location].skin : std::u16string();
}

bool SetTodayLocationSkin(int location, const std::u16string& path) {
  CWeatherForecast* record = GetLocation(location);
  if (!record) return false;
  // Only while the location is listed: it may have been removed since the item loaded it.
  bool written = WriteLocationValue(record, u"SkinFilename", path.c_str());
  // The path is kept even when the write failed; the result tells of the registry alone.
  auto extras = AllExtras().Lock();
  if ((size_t)location >= extras->size()) extras->resize((size_t)location + 1);
  (*extras)[(size_t)location].skin = path;
  return written;
}

int TodayMapsShown(int location) {
  auto extras = AllExtras().Lock();
  return location >= 0 && (size_t)location < extras->size() ? (*extras)[(size_t)location].mapsShown : 0;
}

bool TodayHasWeatherSources(int location) {
  CWeatherForecast* record = GetLocation(location);
  return record && (record->m_CurrentConditionsSource != CC_SOURCE_OFF || record->m_ForecastSource != WEATHER_SOURCE_OFF);
}

bool DrawTodayMapIcon(const CMapImage& map, HDC dc, const RECT& rect, LPCWSTR folder) {
  SharedString file;
  map.GetImageFileName(file, folder, u"icon", u"bmp", 0);
  if (file.IsEmpty()) return false;
  RECT box = rect;
  return DrawImageFileAnchored(file.GetText(), dc, &box, 0, 0);
}

bool HasOutdatedImages(CWeatherForecast* location, const SYSTEMTIME& utcNow) {
  return location && location->GetImagesUpdateState(utcNow) == AGE_LEVEL_TOO_OLD;
}
