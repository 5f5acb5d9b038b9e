#include "settings/locations/LocationFiles.h"

#include <climits>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/base/StoredValues.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "fetch/locations/AddLocationCommands.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "nvtexts/TextNames.h"
#include "platform/files/files.h"
#include "platform/registry/change_group.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/locations/StoredLocationList.h"

bool ExportLocationFile(CWeatherForecast* location, LPCWSTR path, DWORD* error) {
  if (error) *error = ERROR_INVALID_PARAMETER;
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
  (void)file.SetString(NV_REGISTRY_KEY, NV_LOCATION_FILE_CODE, code.c_str());
  (void)stored.SaveToFile(&file);
  const bool written = file.Close();
  if (error) *error = file.WriteError();
  if (!written)
    LogMessage(u"ExportLocationFile - ERROR - %s not written (%lu)", path, file.WriteError());
  return written;
}

bool ImportLocationFile(LPCWSTR path, CWeatherForecast* location, int index,
                        LocationImportResult* why) {
  LocationImportResult unused = LocationImportResult::kAdded;
  if (!why) why = &unused;
  *why = LocationImportResult::kUnreadable;
  if (!path || !location) return false;
  CSettingsFile file(path, CSettingsFile::kRead);
  if (!file.WasRead() || !file.HasValues()) return false;
  *why = LocationImportResult::kNoUsableCode;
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
  *why = LocationImportResult::kAdded;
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
  const bool ok = location->SaveStationChoiceAndViews(nullptr);
  return (location->GetMapCount() == 0 || ReplaceStoredMaps(location)) && ok;
}

// The location, its maps, station and views land together in one edit of the list, or nothing
// does.
LocationImportResult StoreImported(CWeatherForecast* location, std::u16string* detail) {
  switch (AddListedLocation(location, false, [location] { return SaveImportedExtras(location); })) {
    case ListEditResult::kDone:
      return LocationImportResult::kAdded;
    case ListEditResult::kFull:
      return LocationImportResult::kListFull;
    case ListEditResult::kListed:
      // Another program listed the code meanwhile.
      if (detail) *detail = DescribeLocation(*location);
      return LocationImportResult::kAlreadyListed;
    default:
      return LocationImportResult::kNotStored;
  }
}

// Why the file's location counts as switched off: its AutoUpdate is 0, or a value that is no
// number of its range (which the location's load takes for off).
LocationImportResult WhyNotEnabled(LPCWSTR path, std::u16string* detail) {
  const CSettingsFile file(path, CSettingsFile::kRead);
  std::u16string text;
  LONG value = 0;
  if (file.GetString(NV_REGISTRY_KEY u"\\" NV_LOCATION_FILE_CODE, u"AutoUpdate", &text) &&
      ScanWholeNumber(text.c_str(), LONG_MIN, LONG_MAX, &value) != WholeNumber::kInRange) {
    if (detail) *detail = u"AutoUpdate=" + text;
    return LocationImportResult::kValueOutOfRange;
  }
  return LocationImportResult::kNotAutoUpdated;
}

// Whether the file's position lies on the globe; the first value that does not (or is no number)
// is named in detail. A location file may hold anything, and the location's load puts the
// default in place of a value off the globe: the location would be added at latitude 0 and told
// added as the file gave it. (An elevation or offset no place has is read as not set, as ever.)
bool PositionInRange(LPCWSTR path, std::u16string* detail) {
  static const struct {
    LPCWSTR name;
    double limit;
  } kValues[] = {{u"Latitude", kMaxLatitude}, {u"Longitude", kMaxLongitude}};
  const CSettingsFile file(path, CSettingsFile::kRead);
  for (const auto& value : kValues) {
    std::u16string text;
    if (!file.GetString(NV_REGISTRY_KEY u"\\" NV_LOCATION_FILE_CODE, value.name, &text)) continue;
    double read = 0.0;
    if (ScanRealNumber(text.c_str(), -value.limit, value.limit, &read) == NumberRead::kInRange)
      continue;
    if (detail) *detail = value.name + (u"=" + text);
    return false;
  }
  return true;
}

}  // namespace

LocationImportResult AddLocationFromFile(LPCWSTR path, std::u16string* detail) {
  CLocationListLock lock;
  // The list as stored now; a refused import leaves the view as stored (the slot goes).
  LoadCityIDs(nullptr, false);
  if (IsLocationListFull()) return LocationImportResult::kListFull;
  const int index = AddNewLocation();
  if (index < 0) return LocationImportResult::kNotStored;
  CWeatherForecast* location = GetLocation(index);
  LocationImportResult result = LocationImportResult::kNotStored;
  if (!location || !ImportLocationFile(path, location, index, &result)) {
    LogMessage(u"AddLocationFromFile - %s refused (%d)", path, (int)result);
  } else if (!PositionInRange(path, detail)) {
    result = LocationImportResult::kValueOutOfRange;
  } else if (!IsLocationEnabled(index, false)) {
    result = WhyNotEnabled(path, detail);
  } else if (location->m_CityName.IsEmpty()) {
    // Read only now: the load reads a location's details only when it is updated automatically.
    if (detail) *detail = location->m_CityCode.GetText();
    result = LocationImportResult::kUnnamed;
  } else if (CWeatherForecast* other = FindOtherWithSameCode(index)) {
    // A code already listed is refused: the key it names belongs to the location already there.
    if (detail) *detail = DescribeLocation(*other);
    result = LocationImportResult::kAlreadyListed;
  } else {
    result = StoreImported(location, detail);
    if (result != LocationImportResult::kAdded)
      LogMessage(u"AddLocationFromFile - ERROR - %s not stored", path);
  }
  LoadCityIDs(nullptr, false);
  return result;
}

std::u16string ListedWithSameCode(int index) {
  const CWeatherForecast* other = FindOtherWithSameCode(index);
  return other ? DescribeLocation(*other) : std::u16string();
}

void TellLocationImportResult(HWND owner, LocationImportResult result,
                              const std::u16string& detail) {
  SharedString text;
  switch (result) {
    case LocationImportResult::kAdded:
      text = LoadLanguageString(kTextLocationAdded, u"");
      break;
    case LocationImportResult::kAlreadyListed:
      // "Location %s already exists"
      text.Format(LoadLanguageString(kTextLocationExists, u"%s").GetText(), detail.c_str());
      break;
    case LocationImportResult::kListFull:
      text.Format(LoadLanguageString(kTextLocationListFull, u"%s").GetText(),
                  nvtext::FromUtf8(std::to_string(MAX_LOCATIONS)).c_str());
      break;
    case LocationImportResult::kValueOutOfRange:
      text.Format(LoadLanguageString(kTextLocationValueOutOfRange, u"%s").GetText(),
                  detail.c_str());
      break;
    case LocationImportResult::kUnnamed:
      text.Format(LoadLanguageString(kTextLocationFileUnnamed, u"%s").GetText(), detail.c_str());
      break;
    case LocationImportResult::kUnreadable:
      text = LoadLanguageString(kTextLocationFileUnreadable, u"");
      break;
    case LocationImportResult::kNoUsableCode:
      text = LoadLanguageString(kTextLocationFileNoCode, u"");
      break;
    case LocationImportResult::kNotAutoUpdated:
      text = LoadLanguageString(kTextLocationNotAutoUpdated, u"");
      break;
    case LocationImportResult::kNotStored:
      text = LoadLanguageString(kTextLocationNotStored, u"");
      break;
  }
  const SharedString title = LoadLanguageString(kTextImportTitle, u"");
  (void)MessageBoxW(owner, text.GetText() ? text.GetText() : u"", title.GetText() ? title.GetText() : u"", MB_OK);
}
