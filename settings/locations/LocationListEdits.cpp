#include "settings/locations/LocationListEdits.h"

#include <string>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/signalling/Verify.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "settings/locations/StoredLocationList.h"

void ClearAllLocations(bool save) {
  CLocationListLock lock;
  for (int i = 0; i < MAX_LOCATIONS && GetLocationCount() > 0; ++i) (void)RemoveLocation(0, true, false);
  if (!save) return;
  (void)SaveCityIDs(false, false);
  NoteStoredLocationList();
}

void SwapLocations(int a, int b) {
  CLocationListLock lock;
  const int count = GetLocationCount();
  CWeatherForecast** list = GetLocationArray();
  if (!list || a == b || a < 0 || b < 0 || a >= count || b >= count) return;
  const int home = GetHomeCityIndex();
  CWeatherForecast* first = list[a];
  list[a] = list[b];
  list[b] = first;
  if (list[a]) list[a]->m_Index = a;
  if (list[b]) list[b]->m_Index = b;
  if (home == a) SetHomeCity(b);
  if (home == b) SetHomeCity(a);
  (void)SaveCityIDs(false, false);
  NoteStoredLocationList();
}

void SaveCityIDsToFile(CSettingsFile* file) {
  NV_VERIFY(file);
  CLocationListLock lock;
  CWeatherForecast** list = GetLocationArray();
  const int count = GetLocationCount();
  // Placeholders and slots without a code refuse to save themselves.
  for (int i = 0; list && i < count; ++i)
    if (list[i]) (void)list[i]->Save(false, file);
}

void SaveHomeCityToConsoleKey(CSettingsFile* file) {
  (void)WriteSettingDword(file, NV_CONSOLE_SETTINGS_KEY, u"HomeCity", (DWORD)GetHomeCityIndex());
}

void LoadHomeCityFromConsoleKey(CSettingsFile* file) {
  DWORD home = 0;
  if (ReadSettingDword(file, NV_CONSOLE_SETTINGS_KEY, u"HomeCity", &home)) SetHomeCity((int)home);
}

void ReloadStoredLocation(int index) {
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  if (!location || location->m_CityCode.IsEmpty()) return;
  std::u16string stored;
  if (!ReadSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(index + 1).c_str(), &stored) ||
      stored != location->m_CityCode.GetText())
    return;
  const bool enabled = location->m_Enabled;
  const bool fromGps = (location->m_Options & LOCATION_OPTION_ADDED_FROM_GPS) != 0;
  (void)location->Load(nullptr, true);
  location->m_Enabled = enabled;
  if (!fromGps) (void)location->SetOptionFlags(LOCATION_OPTION_ADDED_FROM_GPS, false, false);
}

void ReloadStoredLocations(const CWeatherForecast* kept) {
  CLocationListLock lock;
  for (int i = 0; i < GetLocationCount(); ++i)
    if (GetLocation(i) != kept) ReloadStoredLocation(i);
}
