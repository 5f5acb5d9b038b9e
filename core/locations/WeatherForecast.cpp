// The location object: identity, key, settings, stations and maps. The stored weather and its
// freshness are in WeatherForecastData.cpp, the alert texts in WeatherForecastAlerts.cpp.
#include "core/locations/WeatherForecast.h"

#include <climits>
#include <limits>

#include "core/signalling/Signalling.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/base/FileHelpers.h"
#include "core/base/StoredValues.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/locations/MapImageStore.h"
#include "core/log/DebugLog.h"
#include "core/options/GPSOptions.h"
#include "core/options/OutsideServices.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Verify.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// Set by one thread of a program and read by the loaders on any other.
std::atomic<const CStopFlag*>& ProgramAbortFlag() {
  static std::atomic<const CStopFlag*> flag{nullptr};
  return flag;
}

const WCHAR kLocationKeyPrefix[] = NV_REGISTRY_KEY u"\\";
const WCHAR kDummyKey[] = NV_REGISTRY_KEY u"\\Dummy";

// A count read from the registry, kept within what the suite can use.
int CapStoredCount(LPCWSTR name, int value, int limit) {
  if (value >= 0 && value <= limit) return value;
  const int capped = value < 0 ? 0 : limit;
  LogMessage(u"CWeatherForecast::Load - stored %s %d capped at %d", name, value, capped);
  return capped;
}
// A stated map count is trusted only as far as the maps are there: a count past them (a file
// someone edited) would make blank maps, and one below zero would drop the real ones.
int CountPresentMaps(CSettingsFile* source, LPCWSTR key, int stated) {
  int present = 0;
  WCHAR path[256];
  for (; present < kMaxLocationMaps; ++present) {
    swprintf(path, 256, u"%s\\Map%d", key, present);
    if (!CRegKeyReader::KeyExists(source, path)) break;
  }
  if (stated >= 0 && stated <= present) return stated;
  LogMessage(u"CWeatherForecast::Load - stored NumberOfMaps %d, %d maps present", stated, present);
  return present;
}
const WCHAR kDefaultKey[] = NV_REGISTRY_KEY u"\\default";

// The world map (Mercator projection) on the setting's server; the image size follows the screen.
const WCHAR kWorldMapPath[] = u"/earth/mercator/";

// Sub-keys of the product key that belong to the suite itself.
const WCHAR* const kReservedSubKeys[] = {u"Update", u"Icons",   u"Notifications", u"Earthquakes",
                                         u"Global", u"default", u"Connections",   u"Skyloom"};

// A number stored as text, read with the parser of its type (ParseDouble, ParseFloat,
// ParseLong). A missing value gives the default; a value that is no number keeps what the field
// holds.
template <typename Parsed, typename Field>
void ReadNumberValue(CRegKeyReader& reader, LPCWSTR name, Field defaultValue, Field* field,
                     bool (*parse)(LPCWSTR, Parsed*)) {
  const std::optional<std::u16string> text = reader.ReadString(name);
  if (!text) {
    *field = defaultValue;
    return;
  }
  Parsed value = {};
  if (parse(text->c_str(), &value)) *field = (Field)value;
}

// A position or elevation stored as text: one that is no number ("nan" among them) is taken
// for a value out of range, so that the range check tells it and puts the default in its place.
template <typename Parsed, typename Field>
void ReadPositionValue(CRegKeyReader& reader, LPCWSTR name, Field defaultValue, Field* field,
                       bool (*parse)(LPCWSTR, Parsed*)) {
  const std::optional<std::u16string> text = reader.ReadString(name);
  Parsed value = {};
  if (!text)
    *field = defaultValue;
  else if (parse(text->c_str(), &value))
    *field = (Field)value;
  else
    *field = std::numeric_limits<Field>::quiet_NaN();
}

void ReadBoolValue(CRegKeyReader& reader, LPCWSTR name, bool* field) {
  int value = 0;
  ReadNumberValue(reader, name, 0, &value, ParseLong);
  *field = value != 0;
}

void ReadTextValue(CRegKeyReader& reader, LPCWSTR name, SharedString* field) {
  if (const std::optional<std::u16string> text = reader.ReadString(name)) {
    field->Set(text->c_str());
    field->Trim();
  } else {
    field->Release();
  }
}

// Reads a legacy DWORD and deletes it; false when it did not exist.
bool TakeLegacyDword(CRegKeyReader& reader, LPCWSTR key, LPCWSTR name, DWORD* value) {
  if (!reader.ReadDword(name, value)) return false;
  // One left behind is read again next time and turned into the same source.
  (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, name);
  return true;
}

// The custom template values, in the order of the template settings.
const WCHAR* const kCustomTemplateNames[6] = {u"CWFCFilename", u"CWFCCityCode", u"CWFFFilename",
                                              u"CWFFCityCode", u"CWHFFilename", u"CWHFCityCode"};

void StationValueName(WCHAR* name, int size, int number) {
  if (number == 0)
    swprintf(name, size, u"ICAOStation");
  else
    swprintf(name, size, u"%s%0d", u"ICAOStation", number);
}

}  // namespace

bool IsSafeLocationCode(LPCWSTR code) {
  if (!code || !*code) return false;
  for (LPCWSTR p = code; *p; ++p) {
    const WCHAR c = *p;
    if (c < 0x20 || c == 0x7f) return false;
    if (c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?') return false;
  }
  if (wcsstr(code, u"..")) return false;
  for (LPCWSTR reserved : kReservedSubKeys)
    if (_wcsicmp(code, reserved) == 0) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------

void SetProgramAbortFlag(const CStopFlag* flag) { ProgramAbortFlag().store(flag); }

const CStopFlag* GetProgramAbortFlag() { return ProgramAbortFlag().load(); }

CWeatherForecast::CWeatherForecast()
    : m_StationRecords(nullptr),
      m_StationCount(0),
      m_MaxICAOStations(4),
      m_Stations(nullptr),
      m_ActiveStation(0),
      m_Sunrise(),
      m_Sunset(),
      m_SolarNoon(),
      m_Daytime(true),
      m_Index(-1),
      m_Enabled(false),
      m_AutoUpdate(true),
      m_Options(LOCATION_OPTIONS_DEFAULT),
      m_CurrentConditionsSource(CC_SOURCE_FRESHEST),
      m_ForecastSource(WEATHER_SOURCE_DEFAULT_TEMPLATE),
      m_HistoricalSource(WEATHER_SOURCE_DEFAULT_TEMPLATE),
      m_Longitude(0.0),
      m_Latitude(0.0),
      m_Elevation(-1000.0f),
      m_Timezone(0.0f),
      m_TimeZoneID(-1),
      m_DayLightSaving(false),
      m_ManualTimezone(false),
      m_CurrentConditionsTimeStamp(),
      m_ForecastTimeStamp(),
      m_TimezoneTimeStamp(),
      m_ImageTimeStamp(),
      m_HistoricalTimeStamp(),
      m_DownloadResult(0),
      m_WeatherLoaded(false),
      m_ViewSettings(0) {
  m_ForceDailyFromHourly = false;
  for (int i = 0; i < 6; ++i) {
    m_CustomTemplateValues[i].SetName(kCustomTemplateNames[i]);
    m_CustomTemplateValues[i].SetDefault(u"");
  }
  for (int& state : m_UpdateStates) state = AGE_LEVEL_TOO_OLD;
  m_CurrentConditionsSourceValue.SetName(u"CurrentConditionsSource");
  m_CurrentConditionsSourceValue.SetDefault(CC_SOURCE_FRESHEST);
  m_ForecastSourceValue.SetName(u"ForecastSource");
  m_ForecastSourceValue.SetDefault(WEATHER_SOURCE_DEFAULT_TEMPLATE);
  m_HistoricalSourceValue.SetName(u"HistoricalSource");
  m_HistoricalSourceValue.SetDefault(WEATHER_SOURCE_DEFAULT_TEMPLATE);
  m_ICAOStationsValue.SetName(u"ICAOStations");
  m_ICAOStationsValue.SetDefault(4);
  m_MaxICAOStationsValue.SetName(u"MaxICAOStations");
  m_MaxICAOStationsValue.SetDefault(4);
  InitializeCriticalSection(&m_Lock);
  Reset();
}

CWeatherForecast::~CWeatherForecast() {
  ClearMaps();
  ClearICAOStations(false);
  m_KeyPath.reset();
  DeleteCriticalSection(&m_Lock);
  m_CurrentConditionsSourceValue.FreeName();
  m_ForecastSourceValue.FreeName();
  m_HistoricalSourceValue.FreeName();
  m_ICAOStationsValue.FreeName();
  m_MaxICAOStationsValue.FreeName();
  for (CRegStringValue& value : m_CustomTemplateValues) value.Free();
  for (SharedString& text : m_CustomTemplates) text.Release();
  m_CityCode.Release();
  m_CityName.Release();
  m_CityCountry.Release();
  m_TimeZoneName.Release();
  m_ForecastList.Clear();
  m_HistoricalList.Clear();
  m_CurrentRecord.Clear();
}

CWeatherForecast* ConstructWeatherForecast(void* memory) {
  if (!memory) return nullptr;
  return new (memory) CWeatherForecast();
}

void DestructWeatherForecast(CWeatherForecast* location) {
  if (location) location->~CWeatherForecast();
}

void CWeatherForecast::Reset() {
  CAutoLock lock(&m_Lock);
  ClearWeatherData(false);
  m_Index = -1;
  m_Daytime = true;
  m_ActiveStation = 0;
  m_Enabled = false;
  m_AutoUpdate = true;
  m_CityCode.Release();
  m_CityName.Release();
  m_CityCountry.Release();
  m_TimeZoneName.Release();
  m_ViewSettings = 0;
  m_Longitude = 0.0;
  m_Latitude = 0.0;
  m_Elevation = -1000.0f;
  m_Timezone = 0.0f;
  m_TimeZoneID = -1;
  m_DayLightSaving = false;
  m_ManualTimezone = false;
  m_KeyPath.reset();
}

void CWeatherForecast::SetCityCode(LPCWSTR text) {
  CAutoLock lock(&m_Lock);
  m_KeyPath.reset();
  if (!text) return;
  m_CityCode.Set(text);
  m_CityCode.Trim();
  if (!m_CityCode.IsEmpty() && !IsSafeLocationCode(m_CityCode)) {
    // The code names the location's key and its cache files: one that could reach another
    // key or folder is never used.
    LogMessage(u"CWeatherForecast::SetCityCode - location code \"%s\" refused",
               m_CityCode.GetText());
    m_CityCode.Release();
  }
}

void CWeatherForecast::SetCityName(LPCWSTR text) {
  if (!text) return;
  CAutoLock lock(&m_Lock);
  m_CityName.Set(text);
  m_CityName.Trim();
}

void CWeatherForecast::SetCityCountry(LPCWSTR text) {
  if (!text) return;
  CAutoLock lock(&m_Lock);
  m_CityCountry.Set(text);
  m_CityCountry.Trim();
}

LPCWSTR CWeatherForecast::GetRegistryKey() {
  CAutoLock lock(&m_Lock);
  if (m_KeyPath) return m_KeyPath.get();
  if (m_CityCode.IsEmpty() || !IsSafeLocationCode(m_CityCode)) {
    m_KeyPath = CopyText(kDummyKey);
    return m_KeyPath ? m_KeyPath.get() : kDefaultKey;
  }
  const size_t length = wcslen(kLocationKeyPrefix) + (size_t)m_CityCode.GetLength();
  m_KeyPath.reset(new WCHAR[length + 1]);
  wcscpy(m_KeyPath.get(), kLocationKeyPrefix);
  wcscat(m_KeyPath.get(), m_CityCode.GetText());
  return m_KeyPath.get();
}

bool CWeatherForecast::IsEnabled() {
  // The home location counts as enabled, unless its code was refused: a slot without a code
  // would read and write the key that every code-less slot shares.
  if (m_Index >= 0 && m_Index == GetHomeCityIndex() && !m_CityCode.IsEmpty()) m_Enabled = true;
  return m_Enabled;
}

bool CWeatherForecast::Load(CSettingsFile* source, bool onlyEnabled) {
  // The home location counts as enabled whatever its AutoUpdate says, so it is always loaded
  // whole. Asked before the location's own lock is taken (the list's lock comes first).
  const bool isHome = m_Index >= 0 && m_Index == GetHomeCityIndex();
  bool whole = false;
  {
    CAutoLock lock(&m_Lock);
    whole = LoadSettings(source, onlyEnabled, isHome);
  }
  // The default maps look at the other locations of the list, whose lock comes first: they
  // are added with the location's own lock released. While the list loads, they wait until
  // every location is loaded (the list adds them then), or a location later in the list that
  // already shows the world map would go unseen and the map would be added twice.
  if (whole && IsUpdaterLocationBuild() && !IsLocationListLoading()) AddDefaultMaps();
  return true;
}

bool CWeatherForecast::CheckCustomTemplate(int fileIndex) {
  SharedString& file = m_CustomTemplates[fileIndex];
  const SharedString& code = m_CustomTemplates[fileIndex + 1];
  if (!file.IsEmpty() && !code.IsEmpty() && FileExists(file.GetText())) return true;
  const SharedString resolved = GetTemplatePath(file.IsEmpty() ? nullptr : file.GetText());
  if (resolved.IsEmpty()) return false;
  // In memory only: the stored path stays as the user gave it.
  SetCustomTemplate(fileIndex, resolved.GetText());
  return true;
}

bool CWeatherForecast::LoadSettings(CSettingsFile* source, bool onlyEnabled, bool isHome) {
  const bool updater = IsUpdaterLocationBuild();

  // 1. The code, from the list's numbered value.
  std::u16string code;
  if (RegReadUserString(source, NV_REGISTRY_KEY, CityCodeValueName(m_Index + 1).c_str(), &code)) {
    SetCityCode(code.c_str());
    SharedString stored(code.c_str());
    stored.Trim();
    if (!stored.IsEmpty() && m_CityCode.IsEmpty()) {
      // A refused code: the slot stays anonymous and disabled.
      m_Enabled = false;
      return false;
    }
  }
  const LPCWSTR key = GetRegistryKey();
  CRegKeyReader reader(source, key);

  // 2. AutoUpdate: missing means enabled; "0" or no number disables.
  if (const std::optional<std::u16string> text = reader.ReadString(u"AutoUpdate")) {
    // The whole text is the number: "1abc" is no number, not 1.
    LONG value = 0;
    m_Enabled = ScanWholeNumber(text->c_str(), LONG_MIN, LONG_MAX, &value) == WholeNumber::kInRange &&
                value != 0;
  } else {
    m_Enabled = true;
  }
  m_AutoUpdate = m_Enabled;
  if (isHome) m_Enabled = true;

  // 3.
  if (onlyEnabled && !m_Enabled) return false;

  // 4. Identity, position, time zone, options.
  ReadTextValue(reader, u"CityName", &m_CityName);
  ReadTextValue(reader, u"CityCountry", &m_CityCountry);
  ReadPositionValue(reader, u"Longitude", 0.0, &m_Longitude, ParseDouble);
  ReadPositionValue(reader, u"Latitude", 0.0, &m_Latitude, ParseDouble);
  ReadPositionValue(reader, u"Elevation", -1000.0f, &m_Elevation, ParseFloat);
  ReadNumberValue(reader, u"Timezone", 0.0f, &m_Timezone, ParseFloat);
  ReadNumberValue(reader, u"TimeZoneID", -1, &m_TimeZoneID, ParseLong);
  CheckPosition();
  ReadTextValue(reader, u"TimeZoneName", &m_TimeZoneName);
  ReadBoolValue(reader, u"DayLightSaving", &m_DayLightSaving);
  ReadBoolValue(reader, u"ManualTimezone", &m_ManualTimezone);
  DWORD options = 0;
  m_Options = reader.ReadDword(u"Options", &options) ? options : LOCATION_OPTIONS_DEFAULT;
  LoadCustomTemplates(source);

  // 5. Sources and station counts. Locations from before the source values still carry the
  // old switches, which are turned into a source once and removed.
  bool defaultUsed = false;
  int value = 0;
  // Each source not stored reads as its default, which defaultUsed tells.
  (void)m_CurrentConditionsSourceValue.Load(reader, &value, &defaultUsed);
  if (defaultUsed) {
    DWORD legacy = 0;
    if (TakeLegacyDword(reader, key, u"UseMETAR", &legacy) && legacy == 0)
      value = CC_SOURCE_OWN_RECORD;
    else if (TakeLegacyDword(reader, key, u"AutoMETAR", &legacy) && legacy == 0)
      value = CC_SOURCE_CHOSEN_STATION;
    else
      value = CC_SOURCE_FRESHEST;
  }
  if ((DWORD)value > CC_SOURCE_OWN_RECORD) value = CC_SOURCE_OWN_RECORD;
  m_CurrentConditionsSource = value;
  // The updater finds a location's own template where it lies now (a bare name in the
  // installation's templates). One that cannot be found is that run's failure, told in its
  // status: the source and the file stay as the person set them, as a card or a folder
  // missing for a while must not undo a setting.
  if (updater && (value == CC_SOURCE_CHOSEN_OR_OWN || value == CC_SOURCE_OWN_RECORD)) {
    (void)CheckCustomTemplate(0);
  }

  (void)m_ForecastSourceValue.Load(reader, &value, &defaultUsed);
  bool legacyForecast = false;
  if (defaultUsed) {
    DWORD legacy = 0;
    if (TakeLegacyDword(reader, key, u"EnableForecast", &legacy)) {
      value = legacy != 0 ? WEATHER_SOURCE_DEFAULT_TEMPLATE : WEATHER_SOURCE_OFF;
      legacyForecast = true;
    }
  }
  m_ForecastSource = value;
  if (updater && !legacyForecast && m_ForecastSource == WEATHER_SOURCE_OWN_TEMPLATE) {
    (void)CheckCustomTemplate(2);
  }
  (void)m_HistoricalSourceValue.Load(reader, &m_HistoricalSource);
  if (updater && m_HistoricalSource == WEATHER_SOURCE_OWN_TEMPLATE) (void)CheckCustomTemplate(4);
  // 6.
  DWORD viewSettings = 0;
  if (reader.ReadDword(u"SLViewSettings", &viewSettings)) m_ViewSettings = viewSettings;

  // 7 to 9.
  ReadStations(reader, isHome);

  // 10.
  DWORD result = 0;
  m_DownloadResult = reader.ReadDword(u"DownloadResult", &result) ? (int)result : 0;

  // 11. Maps.
  LoadMaps(reader, source, updater);
  return true;
}

void CWeatherForecast::ReloadStoredMaps() {
  CAutoLock lock(&m_Lock);
  CRegKeyReader reader(nullptr, GetRegistryKey());
  LoadMaps(reader, nullptr, IsUpdaterLocationBuild());
}

void CWeatherForecast::LoadMaps(CRegKeyReader& reader, CSettingsFile* source, bool updater) {
  const LPCWSTR key = GetRegistryKey();
  ClearMaps();
  int mapCount = 0;
  ReadNumberValue(reader, u"NumberOfMaps", 0, &mapCount, ParseLong);
  mapCount = CountPresentMaps(source, key, mapCount);
  if (mapCount > 0) {
    m_Maps.reserve(static_cast<size_t>(mapCount));
    m_MapListHeld = true;
    for (int i = 0; i < mapCount; ++i) {
      CMapImage* map = m_Maps.emplace_back(std::make_unique<CMapImage>()).get();
      map->SetRegistryKey(this, i);
      map->LoadURLAndEnable(source);
      if (source) {
        // A settings file's map: its crop settings come from the file (with defaults).
        (void)map->LoadCropSettings(source);
      } else if (updater || GetSignallingProgram() == NVProgram_Skytune) {
        // Crop settings missing from the key read as their defaults in every program; nothing
        // is written at a load, which may find its location removed meanwhile.
        (void)map->LoadCropSettings();
      } else {
        map->LoadDisplayRadarImage();
      }
      map->LoadDisplaySettings(source);
      if (map->GetDisplayRadarImage()) ++m_DisplayedMapCount;
    }
  }
}

void CWeatherForecast::ReadStations(CRegKeyReader& reader, bool isHome) {
  int stationValues = 0;
  // Counts not stored read as their defaults.
  (void)m_ICAOStationsValue.Load(reader, &stationValues);
  (void)m_MaxICAOStationsValue.Load(reader, &m_MaxICAOStations);
  stationValues = CapStoredCount(u"ICAOStations", stationValues, kMaxLocationStations);
  m_MaxICAOStations = CapStoredCount(u"MaxICAOStations", m_MaxICAOStations, kMaxLocationStations);

  // Station distances are measured from the location, or for the home location from the GPS
  // position when that lies near it.
  ClearICAOStations(false);
  double fromLatitude = m_Latitude;
  double fromLongitude = m_Longitude;
  if (isHome && IsNearGpsPosition(m_Latitude, m_Longitude)) {
    fromLatitude = GPSOptions().m_GPSLatitude;
    fromLongitude = GPSOptions().m_GPSLongitude;
  }

  // The stations, in their stored order.
  WCHAR name[32];
  for (int i = 0; i < stationValues; ++i) {
    StationValueName(name, 32, i);
    const std::optional<std::u16string> text = reader.ReadString(name);
    if (!text || text->empty()) continue;
    CStationRecord station;
    if (station.Parse(text->c_str())) {
      if (station.m_Latitude != 0.0f || station.m_Longitude != 0.0f) {
        CalculateDistanceAndBearing(fromLatitude, fromLongitude, station.m_Latitude,
                                    station.m_Longitude, &station.m_Distance, &station.m_Bearing);
      }
      AddICAOStation(station, false);
    }
  }
  ReadActiveStation(reader);
}

void CWeatherForecast::ReloadStations() {
  // Asked before the location's own lock is taken (the list's lock comes first).
  const bool isHome = m_Index >= 0 && m_Index == GetHomeCityIndex();
  CAutoLock lock(&m_Lock);
  if (m_CityCode.IsEmpty()) return;
  CRegKeyReader reader(nullptr, GetRegistryKey());
  ReadStations(reader, isHome);
  // The records of the new list are read by the next weather load.
  m_WeatherLoaded = false;
}

void CWeatherForecast::ReadActiveStation(CRegKeyReader& reader) {
  DWORD active = 0;
  m_ActiveStation = reader.ReadDword(u"ActiveICAOStation", &active) ? (int)active : 0;
  if (m_StationCount > 0 && m_ActiveStation > m_StationCount - 1)
    m_ActiveStation = m_StationCount - 1;
}

void CWeatherForecast::SetViewSetting(DWORD bits, bool on) {
  // Only these bits, in the value as stored now, and only while the location is listed.
  if (!SetStoredViewBits(this, bits, on ? bits : 0))
    LogMessage(u"SetViewSetting - ERROR - view settings of %s not saved", GetRegistryKey());
}

// ---- Position and time ----------------------------------------------------------------------

LPWSTR CWeatherForecast::GetTimeZoneAbbreviation(LPWSTR buffer, int size) const {
  if (!buffer || size <= 0 || m_TimeZoneName.IsEmpty()) return buffer;
  // One place stays for the terminator.
  int n = 0;
  for (LPCWSTR p = m_TimeZoneName.GetText(); *p && n < size - 1; ++p)
    if (*p >= u'A' && *p <= u'Z') buffer[n++] = *p;
  buffer[n] = 0;
  return buffer;
}

void CWeatherForecast::CheckPosition() {
  // A position off the globe, an elevation no place has or an offset no zone has is a stray
  // value (a settings or location file may hold anything); kept, it would overflow the sun-time
  // and elevation arithmetic of every reader.
  (void)CheckStoredReal(u"Longitude", -kMaxLongitude, kMaxLongitude, 0.0, &m_Longitude);
  (void)CheckStoredReal(u"Latitude", -kMaxLatitude, kMaxLatitude, 0.0, &m_Latitude);
  double elevation = m_Elevation;
  if (!CheckStoredReal(u"Elevation", -kMaxElevation, kMaxElevation, -1000.0, &elevation))
    m_Elevation = -1000.0f;
  double zone = m_Timezone;
  if (!CheckStoredReal(u"Timezone", -kMaxTimezoneHours, kMaxTimezoneHours, 0.0, &zone))
    m_Timezone = 0.0f;
}

int CWeatherForecast::GetWholeElevation() const {
  // Written so that a NaN fails the test too; a value beyond an int's range has no cast.
  if (m_Elevation >= -kMaxElevation && m_Elevation <= kMaxElevation) return (int)m_Elevation;
  return -1000;
}

float CWeatherForecast::GetTimezoneHours() const {
  // Written so that a NaN fails the test too.
  if (m_Timezone >= -kMaxTimezoneHours && m_Timezone <= kMaxTimezoneHours) return m_Timezone;
  return 0.0f;
}

CLocationZone CWeatherForecast::GetLocationZone() const {
  return CLocationZone{m_TimeZoneID, m_ManualTimezone, GetTimezoneHours()};
}

void CWeatherForecast::UTCToLocationTime(SYSTEMTIME* time, bool backwards) const {
  if (!time) return;
  if (backwards)
    LocationZoneLocalToUtc(GetLocationZone(), time);
  else
    LocationZoneUtcToLocal(GetLocationZone(), time);
}

void CWeatherForecast::GetLocalTime(SYSTEMTIME* time) const {
  if (!time) return;
  ::GetSystemTime(time);
  UTCToLocationTime(time, false);
}

// ---- Stations -------------------------------------------------------------------------------

void CWeatherForecast::VerifyStationTable() const {
  NV_VERIFY(m_StationCount >= 0);
  NV_VERIFY((m_StationCount == 0) == (m_Stations == nullptr));
  NV_VERIFY((m_StationCount == 0) == (m_StationRecords == nullptr));
  for (int i = 0; i < m_StationCount; ++i) NV_VERIFY(m_StationRecords[i] != nullptr);
}

int CWeatherForecast::AddICAOStation(const CStationRecord& station, bool byDistance) {
  CAutoLock lock(&m_Lock);
  VerifyStationTable();
  const size_t codeLength = wcslen(station.m_Code);
  for (int i = 0; i < m_StationCount; ++i) {
    if (wcslen(m_Stations[i].m_Code) == codeLength &&
        wcsncmp(m_Stations[i].m_Code, station.m_Code, codeLength) == 0)
      return i;
  }

  int at = m_StationCount;
  if (byDistance) {
    for (int i = 0; i < m_StationCount; ++i) {
      if (m_Stations[i].m_Distance > station.m_Distance) {
        at = i;
        break;
      }
    }
  }

  const int count = m_StationCount + 1;
  CStationRecord* stations = new CStationRecord[count];
  CWeatherRecord** records = new CWeatherRecord*[count];
  CWeatherRecord* record = new CWeatherRecord();
  for (int i = 0, from = 0; i < count; ++i) {
    if (i == at) {
      stations[i].Assign(station);
      records[i] = record;
    } else {
      stations[i].Assign(m_Stations[from]);
      records[i] = m_StationRecords[from];
      ++from;
    }
  }
  delete[] m_Stations;
  delete[] m_StationRecords;
  m_Stations = stations;
  m_StationRecords = records;
  m_StationCount = count;
  VerifyStationTable();

  if (!byDistance) return -1;
  if (m_ActiveStation >= at) ++m_ActiveStation;
  return at;
}

void CWeatherForecast::ClearICAOStations(bool deleteValues) {
  CAutoLock lock(&m_Lock);
  if (deleteValues) {
    const LPCWSTR key = GetRegistryKey();
    for (int i = 0; i < m_StationCount; ++i) {
      if (!m_StationRecords[i]) continue;
      m_StationRecords[i]->Clear();
      m_StationRecords[i]->Save(key, i);
    }
    CWeatherRecord cleared;
    WCHAR name[32];
    for (int i = 0; i < m_MaxICAOStations; ++i) {
      cleared.Save(key, i);
      StationValueName(name, 32, i);
      // Most slots past the stored stations hold nothing to delete.
      (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, name);
    }
  }
  if (m_StationRecords) {
    for (int i = 0; i < m_StationCount; ++i) delete m_StationRecords[i];
  }
  delete[] m_StationRecords;
  m_StationRecords = nullptr;
  delete[] m_Stations;
  m_Stations = nullptr;
  m_StationCount = 0;
  m_ActiveStation = 0;
  VerifyStationTable();
}

void CWeatherForecast::RemoveICAOStation(LPCWSTR code) {
  CAutoLock lock(&m_Lock);
  VerifyStationTable();
  if (!code || m_StationCount <= 1) {
    ClearICAOStations(false);
    return;
  }
  const size_t codeLength = wcslen(code);
  int at = -1;
  for (int i = 0; i < m_StationCount && at < 0; ++i) {
    if (wcslen(m_Stations[i].m_Code) == codeLength && wcscmp(m_Stations[i].m_Code, code) == 0)
      at = i;
  }
  if (at < 0) return;

  const int count = m_StationCount - 1;
  CStationRecord* stations = new CStationRecord[count];
  CWeatherRecord** records = new CWeatherRecord*[count];
  for (int i = 0, to = 0; i < m_StationCount; ++i) {
    if (i == at) continue;
    stations[to].Assign(m_Stations[i]);
    records[to] = m_StationRecords[i];
    ++to;
  }
  delete m_StationRecords[at];
  delete[] m_Stations;
  delete[] m_StationRecords;
  m_Stations = stations;
  m_StationRecords = records;
  m_StationCount = count;
  // The active station stays the same station; past the end it becomes the last one.
  if (m_ActiveStation > at || m_ActiveStation >= count) --m_ActiveStation;
  VerifyStationTable();
}

CStationRecord* CWeatherForecast::GetActiveICAOStation() {
  CAutoLock lock(&m_Lock);
  return IsValidStationIndex(m_ActiveStation) ? &m_Stations[m_ActiveStation] : nullptr;
}

bool ClampStationIndex(CWeatherForecast* location, int* index) {
  if (!location || !index) return false;
  if (location->IsValidStationIndex(*index)) return true;
  if (location->m_StationCount > 0) *index = *index < 0 ? 0 : location->m_StationCount - 1;
  return false;
}

// ---- Maps -----------------------------------------------------------------------------------

void CWeatherForecast::ClearMaps() {
  CAutoLock lock(&m_Lock);
  m_Maps.clear();
  m_MapListHeld = false;
  m_DisplayedMapCount = 0;
}

int CWeatherForecast::CountEnabledMaps() const {
  int count = 0;
  for (const auto& map : m_Maps)
    if (map->IsEnabledWithURL()) ++count;
  return count;
}

bool CWeatherForecast::IsMapEnabled(int index) const {
  const CMapImage* map = GetMap(index);
  return map && map->IsEnabledWithURL();
}

int CWeatherForecast::GetEnabledMapIndex(int n) const {
  for (int i = 0; i < GetMapCount(); ++i) {
    if (!IsMapEnabled(i)) continue;
    if (n-- == 0) return i;
  }
  return -1;
}

bool CWeatherForecast::GetWorldMapURL(int which, SharedString& out) const {
  if (which != 0) return false;
  DetectScreenDpi();
  out = ReadOutsideServiceSetting(NV_SETTING_WORLD_MAP_SERVER, NV_DEFAULT_WORLD_MAP_SERVER);
  out.Append(kWorldMapPath);
  out.Append(ScreenDpi().highRes ? u"912.jpg" : u"640.jpg");
  return true;
}

int CWeatherForecast::FindWorldMap(int which) const {
  SharedString url;
  if (!GetWorldMapURL(which, url)) return -1;
  const int length = url.GetLength();
  if (length <= 10) return -1;
  // The last characters name the image size; either size counts.
  const int compared = length - 9;
  for (int i = 0; i < GetMapCount(); ++i) {
    const CMapImage* map = GetMap(i);
    if (!map) continue;
    // One made from an earlier WorldMapServer, or from the built-in one before the setting was
    // changed, is the world map still: it follows the setting, and no second one is added.
    if (IsWorldMapAddress(map->GetDefaultAddress().c_str())) return i;
    if (IsBuiltInWorldMapAddress(map->m_URL.GetText())) return i;
    if (map->m_URL.GetLength() < compared) continue;
    if (wcsncmp(map->m_URL.GetText(), url.GetText(), (size_t)compared) == 0) return i;
  }
  return -1;
}

bool IsWorldMapAddress(LPCWSTR address) {
  if (!address) return false;
  const std::u16string_view text(address);
  for (const char16_t* size : {u"640.jpg", u"912.jpg"}) {
    const std::u16string tail = std::u16string(kWorldMapPath) + size;
    if (text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail) return true;
  }
  return false;
}

bool IsBuiltInWorldMapAddress(LPCWSTR address) {
  if (!IsWorldMapAddress(address)) return false;
  const std::u16string builtIn = std::u16string(NV_DEFAULT_WORLD_MAP_SERVER) + kWorldMapPath;
  return std::u16string_view(address).size() == builtIn.size() + 7 &&
         std::u16string_view(address).substr(0, builtIn.size()) == builtIn;
}

void CWeatherForecast::GetThumbnailFileName(SharedString& out, LPCWSTR folder) const {
  out.Release();
  if (!IsSafeLocationCode(m_CityCode)) return;
  out.Format(u"%s\\%s-%s.jpg", folder ? folder : DataPaths().m_CachePath.GetText(),
             m_CityCode.GetText(), u"thumb");
}
