#include "settings/locations/LocationListEdits.h"

#include <string>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Verify.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "core/registry/RegKeyReader.h"
#include "platform/registry/change_group.h"
#include "platform/text/wtext.h"

void ClearAllLocations(bool save) {
  CLocationListLock lock;
  if (save && RemoveAllListedLocations() != ListEditResult::kDone)
    LogMessage(u"ClearAllLocations - ERROR - the stored list was not emptied");
  ClearLocationData();
}

SettingsFileLocations ReadSettingsFileLocations(CSettingsFile* file) {
  SettingsFileLocations list;
  if (!file) return list;
  // Counted past the list's limit, so that a file listing too many is told by its own count; a
  // file is read whole before this, so the count ends with its lines.
  for (int number = 1;; ++number) {
    std::u16string code;
    if (!ReadSettingString(file, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(), &code)) break;
    list.count = number;
    // A code that names no key is refused by the load and never listed.
    if (!list.unnamedCode.empty() || !IsSafeLocationCode(code.c_str()) ||
        code.find(NEW_LOCATION_CODE) != std::u16string::npos)
      continue;
    const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
    std::u16string name;
    if (!ReadSettingString(file, key.c_str(), u"CityName", &name) || name.empty())
      list.unnamedCode = code;
  }
  list.held = list.count > 0;
  return list;
}

bool LoadLocationListOf(CSettingsFile* file) {
  if (file && !ReadSettingsFileLocations(file).held) return false;
  LoadCityIDs(file, false);
  if (!file) return false;
  LoadHomeCityFromConsoleKey(file);
  return true;
}

void StoreImportedLocations() {
  CLocationListLock lock;
  nvreg::ChangeGroup change;
  // The file's home location by its index into the file's list, read before the adds below
  // make the first added location the home one.
  const int home = GetHomeCityIndex();
  const CWeatherForecast* homeLocation = GetLocation(home);
  const std::u16string homeCode = homeLocation && !homeLocation->m_CityCode.IsEmpty()
                                      ? homeLocation->m_CityCode.GetText()
                                      : u"";
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location || location->m_CityCode.IsEmpty()) continue;
    // The import emptied the list first: a code listed by now came earlier in the same file.
    if (AddListedLocation(location, false) != ListEditResult::kDone)
      LogMessage(u"StoreImportedLocations - %s not added", location->m_CityCode.GetText());
  }
  if (!homeCode.empty()) (void)SetListedHome(homeCode.c_str());
  if (change.IsOpen() && change.Commit() != ERROR_SUCCESS)
    LogMessage(u"StoreImportedLocations - ERROR - the locations were not stored");
}

void SaveCityIDsToFile(CSettingsFile* file) {
  NV_VERIFY(file);
  CLocationListLock lock;
  CWeatherForecast** list = GetLocationArray();
  const int count = GetLocationCount();
  // Placeholders and slots without a code refuse to save themselves.
  for (int i = 0; list && i < count; ++i)
    if (list[i]) (void)list[i]->SaveToFile(file);
}

void SaveHomeCityToConsoleKey(CSettingsFile* file) {
  (void)WriteSettingDword(file, NV_CONSOLE_SETTINGS_KEY, u"HomeCity", (DWORD)GetHomeCityIndex());
}

void LoadHomeCityFromConsoleKey(CSettingsFile* file) {
  DWORD home = 0;
  // An index into the file's list, which is not stored yet: StoreImportedLocations makes the
  // location it names home once the list is.
  if (ReadSettingDword(file, NV_CONSOLE_SETTINGS_KEY, u"HomeCity", &home) &&
      !RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", home))
    LogMessage(u"LoadHomeCityFromConsoleKey - ERROR - the home location was not kept");
}

void ReloadStoredLocation(int index) {
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  if (!location || location->m_CityCode.IsEmpty()) return;
  // Load takes the code from the list's number: the number is checked and read in one change,
  // so that no other program's move lands between the check and the read.
  nvreg::ChangeGroup change;
  std::u16string stored;
  if (!ReadSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(index + 1).c_str(), &stored) ||
      stored != location->m_CityCode.GetText())
    return;
  const bool enabled = location->m_Enabled;
  const bool autoUpdate = location->m_AutoUpdate;
  const bool fromGps = (location->m_Options & LOCATION_OPTION_ADDED_FROM_GPS) != 0;
  // Whole, also when it is not updated automatically: the editor shows and writes back all of it.
  (void)location->Load(nullptr, false);
  location->m_Enabled = enabled;
  location->m_AutoUpdate = autoUpdate;
  if (!fromGps) (void)location->SetOptionFlags(LOCATION_OPTION_ADDED_FROM_GPS, false, false);
  if (change.IsOpen() && change.Commit() != ERROR_SUCCESS)
    LogMessage(u"ReloadStoredLocation - ERROR - what the load completed was not kept");
}

namespace {

bool IsOtherListedCode(const std::u16string& code, const std::u16string& exceptCode) {
  return IsSafeLocationCode(code.c_str()) && code.find(NEW_LOCATION_CODE) == std::u16string::npos &&
         !IsSameCityCodeText(code.c_str(), exceptCode.c_str());
}

// The loaded view follows what was stored, by code.
void TakeBitsIntoLoaded(const std::u16string& exceptCode, DWORD mask, DWORD bits) {
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location || location->m_CityCode.IsEmpty() ||
        !IsOtherListedCode(location->m_CityCode.GetText(), exceptCode) ||
        FindStoredCityCode(location->m_CityCode.GetText()) < 0)
      continue;
    location->m_Options = (location->m_Options & ~mask) | (bits & mask);
  }
}

}  // namespace

bool CopyOptionBitsToListed(const std::u16string& exceptCode, DWORD mask, DWORD bits) {
  CLocationListLock lock;
  nvreg::ChangeGroup change;
  if (!change.IsOpen()) return false;
  bool ok = true;
  for (const std::u16string& code : ReadStoredCityCodes()) {
    const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
    // A listed code without a key of its own gets none from here.
    if (!IsOtherListedCode(code, exceptCode) || !CRegKeyReader::KeyExists(nullptr, key.c_str()))
      continue;
    DWORD options = LOCATION_OPTIONS_DEFAULT;
    const bool stored = RegReadUserDword(nullptr, key.c_str(), u"Options", &options);
    if (!stored) options = LOCATION_OPTIONS_DEFAULT;
    const DWORD wanted = (options & ~mask) | (bits & mask);
    if (stored && wanted == options) continue;
    ok = RegWriteUserDword(nullptr, key.c_str(), u"Options", wanted) && ok;
  }
  if (!ok || change.Commit() != ERROR_SUCCESS) {
    LogMessage(u"CopyOptionBitsToListed - ERROR - not stored, every location stays as it was");
    return false;
  }
  TakeBitsIntoLoaded(exceptCode, mask, bits);
  return true;
}
