#include "settings/locations/LocationFiles.h"

#include <string>

#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "platform/files/files.h"

bool ExportLocationFile(CWeatherForecast* location, LPCWSTR path) {
  if (!location || !path || location->m_CityCode.IsEmpty()) return false;
  const std::u16string code = location->m_CityCode.GetText();
  // A fresh object: what the file gets is what the registry holds, not unsaved edits.
  CWeatherForecast stored;
  stored.m_Index = location->m_Index;
  stored.SetCityCode(code.c_str());
  (void)stored.Load(nullptr, true);
  stored.SetCityCode(code.c_str());

  CSettingsFile file(path, CSettingsFile::kWrite);
  stored.m_Index = NV_LOCATION_FILE_INDEX;
  stored.SetCityCode(NV_LOCATION_FILE_CODE);
  if (!file.SetString(NV_REGISTRY_KEY, NV_LOCATION_FILE_CODE, code.c_str())) return false;
  (void)stored.Save(false, &file);
  file.Close();
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool ImportLocationFile(LPCWSTR path, CWeatherForecast* location, int index) {
  if (!path || !location) return false;
  CSettingsFile file(path, CSettingsFile::kRead);
  std::u16string code;
  if (!file.GetString(NV_REGISTRY_KEY, NV_LOCATION_FILE_CODE, &code)) return false;
  location->Reset();
  location->m_Index = NV_LOCATION_FILE_INDEX;
  (void)location->Load(&file, true);
  location->SetCityCode(code.c_str());
  location->m_Index = index;
  if (location->m_CityCode.IsEmpty()) return false;
  // The maps were read under the stand-in code: they belong under the real one now.
  for (int i = 0; i < location->GetMapCount(); ++i)
    if (CMapImage* map = location->GetMap(i)) map->SetRegistryKey(location, i);
  return true;
}
