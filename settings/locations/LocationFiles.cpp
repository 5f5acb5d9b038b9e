#include "settings/locations/LocationFiles.h"

#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/text/TextBasics.h"
#include "fetch/locations/AddLocationCommands.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "nvtexts/TextNames.h"
#include "platform/files/files.h"
#include "platform/registry/change_group.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/locations/StoredLocationList.h"

bool ExportLocationFile(CWeatherForecast* location, LPCWSTR path) {
  if (!location || !path || location->m_CityCode.IsEmpty()) return false;
  const std::u16string code = location->m_CityCode.GetText();
  // A fresh object: what the file gets is what the registry holds, not unsaved edits.
  // Read by its code: its number in the list is found in the same change as the read, since a
  // number read earlier may name another location by now.
  CWeatherForecast stored;
  stored.SetCityCode(code.c_str());
  {
    nvreg::ChangeGroup reading;
    stored.m_Index = FindStoredCityCode(code.c_str());
    (void)stored.Load(nullptr, true);
    if (reading.IsOpen()) (void)reading.Commit();
  }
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
  // The code names the location's key whole: one with a control character would be cut at it
  // (at a NUL) or name no key, and the editor's mark "<New>" is no place; either would be
  // dropped from the list after the import said it was added.
  if (code.find(u'\0') != std::u16string::npos || !IsSafeLocationCode(code.c_str()) ||
      Contains(code.c_str(), NEW_LOCATION_CODE)) {
    LogMessage(u"ImportLocationFile - %s holds no usable code", path);
    return false;
  }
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

namespace {

// The location of the list that has the code of the one at index, or null.
CWeatherForecast* FindOtherWithSameCode(int index) {
  CWeatherForecast* added = GetLocation(index);
  for (int i = 0; added && i < GetLocationCount(); ++i) {
    CWeatherForecast* other = GetLocation(i);
    if (i != index && other && IsSameCityCode(added, other)) return other;
  }
  return nullptr;
}

std::u16string DescribeLocation(const CWeatherForecast& location) {
  return DescribeListedPlace(location.m_CityName.GetText(), location.m_CityCountry.GetText(),
                             location.m_CityCode.GetText());
}

// The maps, the chosen station and the views, which a location's own save leaves to other
// programs.
bool SaveImportedExtras(CWeatherForecast* location) {
  bool ok = location->SaveStationChoiceAndViews(nullptr);
  for (int m = 0; m < location->GetMapCount(); ++m) {
    CMapImage* map = location->GetMap(m);
    if (map) ok = map->SaveWholeMap() && ok;
  }
  return ok;
}

}  // namespace

LocationImportResult AddLocationFromFile(LPCWSTR path, std::u16string* listed) {
  CLocationListLock lock;
  // The list as stored now; a refused import leaves the view as stored (the slot goes).
  LoadCityIDs(nullptr, false);
  if (IsLocationListFull()) return LocationImportResult::kListFull;
  const int index = AddNewLocation();
  if (index < 0) return LocationImportResult::kFailed;
  CWeatherForecast* location = GetLocation(index);
  LocationImportResult result = LocationImportResult::kFailed;
  if (!location || !ImportLocationFile(path, location, index) || !IsLocationEnabled(index, false)) {
    result = LocationImportResult::kFailed;
  } else if (CWeatherForecast* other = FindOtherWithSameCode(index)) {
    // A code already listed is refused: the key it names belongs to the location already there.
    if (listed) *listed = DescribeLocation(*other);
    result = LocationImportResult::kAlreadyListed;
  } else {
    // The location, its maps, station and views land together in one edit of the list, or
    // nothing does.
    switch (
        AddListedLocation(location, false, [location] { return SaveImportedExtras(location); })) {
      case ListEditResult::kDone:
        result = LocationImportResult::kAdded;
        break;
      case ListEditResult::kFull:
        result = LocationImportResult::kListFull;
        break;
      default:
        LogMessage(u"AddLocationFromFile - ERROR - %s not stored", path);
        break;
    }
  }
  LoadCityIDs(nullptr, false);
  return result;
}

std::u16string ListedWithSameCode(int index) {
  const CWeatherForecast* other = FindOtherWithSameCode(index);
  return other ? DescribeLocation(*other) : std::u16string();
}

void TellLocationImportResult(HWND owner, LocationImportResult result, const std::u16string& listed) {
  SharedString text;
  switch (result) {
    case LocationImportResult::kAdded:
      text = LoadLanguageString(kTextLocationAdded, u"");
      break;
    case LocationImportResult::kAlreadyListed:
      // "Location %s already exists"
      text.Format(LoadLanguageString(kTextLocationExists, u"%s").GetText(), listed.c_str());
      break;
    case LocationImportResult::kListFull:
      text.Format(LoadLanguageString(kTextLocationListFull, u"%s").GetText(),
                  nvtext::FromUtf8(std::to_string(MAX_LOCATIONS)).c_str());
      break;
    case LocationImportResult::kFailed:
      text = LoadLanguageString(kTextNothingImported, u"");
      break;
  }
  const SharedString title = LoadLanguageString(kTextImportTitle, u"");
  (void)MessageBoxW(owner, text.GetText() ? text.GetText() : u"", title.GetText() ? title.GetText() : u"", MB_OK);
}
