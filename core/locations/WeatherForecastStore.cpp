// The updater's store operations of a location: writing its settings, position, weather and
// download time stamps back into its key, clearing and resetting it, the decisions whether it
// needs an automatic update or a new time-zone lookup, its custom templates and the upkeep of
// its maps. Other programs only read what these write.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <functional>

#include "core/base/FileHelpers.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationPatch.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/RegReadKey.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "core/weather/RecordListWrites.h"
#include "platform/base/device_reset.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// Turns an hour's UTC time into the location's time, as the days made from hours are dated.
std::function<void(SYSTEMTIME*)> LocationTimeOf(const CWeatherForecast& location) {
  return [&location](SYSTEMTIME* time) { location.UTCToLocationTime(time, false); };
}

// Set once by a program that has the city database; read by any thread that loads a location.
std::atomic<TimezoneFromDatabaseFunction>& TimezoneFromDatabaseHook() {
  static std::atomic<TimezoneFromDatabaseFunction> hook{nullptr};
  return hook;
}

std::atomic<bool> g_UpdaterLocationBuild{false};

// The code of a slot that the add-location command is still filling.
const WCHAR kNewLocationCode[] = u"<New>";

// Bit 0 of the product key's Options switches automatic map images off for every location.
const DWORD kProductOptionNoAutomaticImages = 0x1;

// The built-in world map comes in this many numbered kinds (only the first has an address).
const int kWorldMapKinds = 10;

void StationValueName(WCHAR* name, int size, int number) {
  if (number == 0)
    swprintf(name, size, u"ICAOStation");
  else
    swprintf(name, size, u"%s%0d", u"ICAOStation", number);
}

// A text write with no text writes nothing (an empty shared string has none) and succeeds.
[[nodiscard]] bool WriteText(LPCWSTR key, LPCWSTR name, const SharedString& text,
                             CSettingsFile* file = nullptr) {
  if (text.IsEmpty()) return true;
  return RegWriteUserString(file, key, name, text.GetText());
}

[[nodiscard]] bool WriteFormatted(CSettingsFile* file, LPCWSTR key, LPCWSTR name, LPCWSTR format,
                                  ...) {
  WCHAR text[128];
  va_list args;
  va_start(args, format);
  FormatTextV(text, 128, format, args);
  va_end(args);
  return RegWriteUserString(file, key, name, text);
}

// A descriptor's value: into a settings file always, in the registry as the descriptor says.
void SaveDescriptor(const CRegDwordValue& value, bool force, CSettingsFile* file, LPCWSTR key,
                    int number) {
  if (file)
    (void)SaveDwordSetting(value, file, key, number);
  else
    (void)value.Save(force, key, number);
}

void WriteTimeStamp(CWeatherForecast* location, SYSTEMTIME* stamp, LPCWSTR name, bool clear) {
  const LPCWSTR key = location->GetRegistryKey();
  if (clear) {
    *stamp = SYSTEMTIME();
    // A time stamp not stored is cleared already.
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, name);
    return;
  }
  ::GetSystemTime(stamp);
  // The stamp holds in memory for this program; the others see the older one and may
  // download again, which is safe.
  if (!RegWriteUserTimeStamp(nullptr, key, name, *stamp))
    LogMessage(u"SaveTimeStamp - ERROR - %s of %s not saved", name, key);
}

void SaveTimeStamp(CWeatherForecast* location, SYSTEMTIME* stamp, LPCWSTR name, bool clear) {
  const std::u16string code = location->m_CityCode.IsEmpty() ? u"" : location->m_CityCode.GetText();
  (void)WriteWhileListed(code.c_str(), name, [&] {
    WriteTimeStamp(location, stamp, name, clear);
    return true;
  });
}

// From the date itself: callers do not always fill in the day of the week.
bool IsSunday(const SYSTEMTIME& t) {
  SYSTEMTIME sunday = {};
  sunday.wYear = 2000;
  sunday.wMonth = 1;
  sunday.wDay = 2;
  return DiffDays(&t, &sunday) % 7 == 0;
}

bool FileIsThere(LPCWSTR path) { return path && path[0] && FileExists(path); }

// The product key's automatic-images switch.
bool AutomaticImagesOff() {
  DWORD options = 0;
  return RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"Options", &options) &&
         (options & kProductOptionNoAutomaticImages) != 0;
}

// A test program plays one program after another, each on a new device: it starts again as a
// program other than the updater.
void ForgetUpdaterLocationBuild() { g_UpdaterLocationBuild.store(false); }

const bool kForgetsUpdaterLocationBuild = nvbase::AddDeviceReset(&ForgetUpdaterLocationBuild);

}  // namespace

void SetUpdaterLocationBuild(bool on) { g_UpdaterLocationBuild.store(on); }
bool IsUpdaterLocationBuild() { return g_UpdaterLocationBuild.load(); }

SharedString GetTemplatePath(LPCWSTR name) {
  SharedString result;
  if (!name || !name[0]) return result;
  if (FileIsThere(name)) {
    result.Set(name);
    return result;
  }
  // A path from another installation (or a card that is gone): the file of the same name in
  // this installation's templates folder. The first character is never taken as a separator.
  const size_t length = wcslen(name);
  for (size_t i = length; i-- > 1;) {
    if (name[i] == u'\\' || name[i] == u'/') return GetTemplatePath(name + i + 1);
  }
  SharedString path;
  path.Format(u"%s\\%s\\%s", DataPaths().m_InstallPath.GetText(), u"templates", name);
  if (FileIsThere(path.GetText())) result = path;
  return result;
}

// ---- Custom templates -----------------------------------------------------------------------

void CWeatherForecast::SetCustomTemplate(int which, LPCWSTR text) {
  if (which < 0 || which >= 6) return;
  CAutoLock lock(&m_Lock);
  if (text) {
    m_CustomTemplates[which].Set(text);
    m_CustomTemplates[which].Trim();
  } else {
    m_CustomTemplates[which].Release();
  }
}

void CWeatherForecast::LoadCustomTemplates(CSettingsFile* source) {
  CAutoLock lock(&m_Lock);
  const LPCWSTR key = GetRegistryKey();
  CRegReadKey registry(HKEY_CURRENT_USER, key);
  for (int i = 0; i < 6; ++i) {
    std::u16string fromFile;
    if (source) {
      // A file holds every template, empty ones included.
      if (m_CustomTemplateValues[i].GetName() &&
          ReadSettingString(source, key, m_CustomTemplateValues[i].GetName(), &fromFile) &&
          !fromFile.empty())
        m_CustomTemplates[i].Set(fromFile.c_str());
      else
        m_CustomTemplates[i].Release();
      continue;
    }
    // As CRegStringValue::Load reads it, through the key opened once for all six.
    const CRegStringValue& value = m_CustomTemplateValues[i];
    std::u16string text;
    if (value.GetName() && registry.ReadString(value.GetName(), &text))
      m_CustomTemplates[i].Set(text.c_str());
    else if (value.GetDefault())
      m_CustomTemplates[i].Set(value.GetDefault());
    else
      m_CustomTemplates[i].Release();
  }
}

void CWeatherForecast::SaveCustomTemplates(bool force, CSettingsFile* file) {
  CAutoLock lock(&m_Lock);
  const LPCWSTR key = GetRegistryKey();
  for (int i = 0; i < 6; ++i) {
    const SharedString& text = m_CustomTemplates[i];
    if (file) {
      if (m_CustomTemplateValues[i].GetName())
        (void)WriteSettingString(file, key, m_CustomTemplateValues[i].GetName(),
                                 text.IsEmpty() ? u"" : text.GetText());
      continue;
    }
    // False also where a template at its default had nothing to delete.
    (void)m_CustomTemplateValues[i].Save(force, key, text.IsEmpty() ? u"" : text.GetText());
  }
}

// ---- Settings -------------------------------------------------------------------------------

bool CWeatherForecast::WritePositionAndTimeZone(LPCWSTR key, CSettingsFile* file) {
  bool ok = WriteFormatted(file, key, u"Longitude", u"%lf", m_Longitude);
  ok = WriteFormatted(file, key, u"Latitude", u"%lf", m_Latitude) && ok;
  ok = WriteFormatted(file, key, u"Elevation", u"%f", (double)m_Elevation) && ok;
  ok = WriteFormatted(file, key, u"Timezone", u"%f", (double)m_Timezone) && ok;
  ok = WriteFormatted(file, key, u"TimeZoneID", u"%d", m_TimeZoneID) && ok;
  return WriteText(key, u"TimeZoneName", m_TimeZoneName, file) && ok;
}

bool CWeatherForecast::WriteWhileCodeListed(LPCWSTR what, const std::function<bool()>& write) {
  std::u16string code;
  {
    CAutoLock lock(&m_Lock);
    if (m_CityCode.IsEmpty()) return false;
    code = m_CityCode.GetText();
  }
  return ::WriteWhileListed(code.c_str(), what, write);
}

bool CWeatherForecast::Save(bool force) {
  return WriteWhileCodeListed(u"Save", [&] { return SaveTo(force, nullptr); });
}

bool CWeatherForecast::SaveToFile(CSettingsFile* file) { return file && SaveTo(false, file); }

bool CWeatherForecast::StorePatch(const LocationPatch& patch) {
  std::u16string code;
  {
    CAutoLock lock(&m_Lock);
    if (m_CityCode.IsEmpty()) return false;
    code = m_CityCode.GetText();
  }
  return StoreLocationPatch(code.c_str(), patch);
}

bool CWeatherForecast::SaveTo(bool force, CSettingsFile* file) {
  CAutoLock lock(&m_Lock);
  if (!m_CityCode.IsEmpty() && wcsstr(m_CityCode.GetText(), kNewLocationCode)) return false;
  // Without a code the values would land in the "Dummy" key: nothing is written.
  if (m_CityCode.IsEmpty()) return false;

  bool ok = true;
  // A settings or location file carries its list entry with the location; the registry's list
  // changes only by its edits (LocationListEdit.h).
  if (file && m_Index >= 0) {
    ok = RegWriteUserString(file, NV_REGISTRY_KEY, CityCodeValueName(m_Index + 1).c_str(),
                            m_CityCode.GetText());
  }
  const LPCWSTR key = GetRegistryKey();
  ok = WriteText(key, u"CityName", m_CityName, file) && ok;
  ok = WriteText(key, u"CityCountry", m_CityCountry, file) && ok;
  // The stored choice, not the home location's "always updated": an export and import of one's
  // own settings gives back the same choice.
  ok = WriteFormatted(file, key, u"AutoUpdate", u"%d", m_AutoUpdate ? 1 : 0) && ok;

  SharedString station;
  WCHAR name[32];
  for (int i = 0; i < m_StationCount; ++i) {
    StationValueName(name, 32, i);
    m_Stations[i].Format(station);
    if (station.IsEmpty()) {
      if (!file) ok = RegClearValue(HKEY_CURRENT_USER, key, name) && ok;
    } else {
      ok = RegWriteUserString(file, key, name, station.GetText()) && ok;
    }
  }

  // Each is false also where a value at its default had nothing to delete; the writes around
  // them tell whether the key took them.
  SaveDescriptor(m_CurrentConditionsSourceValue, force, file, key, m_CurrentConditionsSource);
  SaveDescriptor(m_ForecastSourceValue, force, file, key, m_ForecastSource);
  SaveDescriptor(m_HistoricalSourceValue, force, file, key, m_HistoricalSource);
  SaveDescriptor(m_ICAOStationsValue, force, file, key, m_StationCount);
  SaveDescriptor(m_MaxICAOStationsValue, force, file, key, m_MaxICAOStations);

  ok = WritePositionAndTimeZone(key, file) && ok;
  ok = WriteFormatted(file, key, u"ManualTimezone", u"%d", m_ManualTimezone ? 1 : 0) && ok;
  ok = WriteFormatted(file, key, u"NumberOfMaps", u"%d", GetMapCount()) && ok;
  ok = WriteFormatted(file, key, u"DayLightSaving", u"%d", m_DayLightSaving ? 1 : 0) && ok;

  SaveCustomTemplates(force, file);
  ok = RegWriteUserDword(file, key, u"Options", m_Options) && ok;
  if (file) ok = SaveStationChoiceAndViews(file) && ok;
  // A file carries the maps too: on another device there is no key to find them in.
  for (int i = 0; file && i < GetMapCount(); ++i) {
    CMapImage* map = GetMap(i);
    if (!map) continue;
    map->SetRegistryKey(this, i);
    ok = map->SaveToFile(*file) && ok;
  }
  if (!ok) LogMessage(u"CWeatherForecast::Save - ERROR - %s not saved whole", key);
  return ok;
}

bool CWeatherForecast::SaveStationChoiceAndViews(CSettingsFile* file) {
  if (!file)
    return WriteWhileCodeListed(u"SaveStationChoiceAndViews",
                                [this] { return SaveStationChoiceAndViewsTo(nullptr); });
  return SaveStationChoiceAndViewsTo(file);
}

bool CWeatherForecast::SaveStationChoiceAndViewsTo(CSettingsFile* file) {
  CAutoLock lock(&m_Lock);
  if (m_CityCode.IsEmpty()) return false;
  const LPCWSTR key = GetRegistryKey();
  bool ok = RegWriteUserDword(file, key, u"ActiveICAOStation", (DWORD)m_ActiveStation);
  return RegWriteUserDword(file, key, u"SLViewSettings", m_ViewSettings) && ok;
}

bool CWeatherForecast::SaveTimezoneAndPosition() {
  LocationPatch patch;
  {
    CAutoLock lock(&m_Lock);
    if (m_CityCode.IsEmpty()) return false;
    LogMessage(u"SaveUpdatedTimezoneLatitudeLongitude for %s", m_CityCode.GetText());
    patch.TakePositionAndTimeZone(*this);
  }
  return StorePatch(patch);
}

// ---- Weather --------------------------------------------------------------------------------

bool CWeatherForecast::SaveWeatherData(bool stations, bool forecast, bool historical) {
  {
    // Nothing to store is no failed write, which would abandon a change it is part of.
    CAutoLock lock(&m_Lock);
    if (!m_WeatherLoaded || m_CityCode.IsEmpty()) return false;
  }
  return WriteWhileCodeListed(u"SaveWeatherData",
                              [&] { return SaveWeatherDataNow(stations, forecast, historical); });
}

bool CWeatherForecast::SaveWeatherDataNow(bool stations, bool forecast, bool historical) {
  CAutoLock lock(&m_Lock);
  // Weather that was not loaded since the last clear would wipe what is stored; a slot without
  // a code has no key of its own to store into.
  if (!m_WeatherLoaded || m_CityCode.IsEmpty()) return false;
  const LPCWSTR key = GetRegistryKey();
  if (stations) {
    for (int i = 0; i < m_StationCount; ++i)
      if (m_StationRecords[i]) m_StationRecords[i]->Save(key, i);
    m_CurrentRecord.Save(key, WEATHER_RECORD_CURRENT);
  }
  // Both lists in one change: a program stopped midway leaves each all new or all old.
  CRecordListWrites lists;
  if (forecast) {
    GenerateDailyFromHourly(m_ForecastList, m_ForceDailyFromHourly, LocationTimeOf(*this));
    m_ForecastList.AddListWrites(u"WD", &lists);
  }
  if (historical) m_HistoricalList.AddListWrites(u"HD", &lists);
  return lists.Commit(key);
}

void CWeatherForecast::SaveCurrentConditionsTimeStamp(bool clear) {
  SaveTimeStamp(this, &m_CurrentConditionsTimeStamp, LOCATION_VALUE_CC_TIMESTAMP,
                clear || m_CurrentConditionsSource == CC_SOURCE_OFF);
}

void CWeatherForecast::SaveForecastTimeStamp(bool clear) {
  SaveTimeStamp(this, &m_ForecastTimeStamp, LOCATION_VALUE_FORECAST_TIMESTAMP,
                clear || m_ForecastSource == WEATHER_SOURCE_OFF);
}

bool CWeatherForecast::SaveForecastAndTimeStamp() {
  CAutoLock lock(&m_Lock);
  if (!m_WeatherLoaded || m_CityCode.IsEmpty()) {
    SaveForecastTimeStamp(false);
    return true;
  }
  return WriteWhileCodeListed(u"SaveForecastAndTimeStamp",
                              [this] { return SaveForecastAndTimeStampNow(); });
}

bool CWeatherForecast::SaveForecastAndTimeStampNow() {
  CAutoLock lock(&m_Lock);
  const LPCWSTR key = GetRegistryKey();
  GenerateDailyFromHourly(m_ForecastList, m_ForceDailyFromHourly, LocationTimeOf(*this));
  CRecordListWrites writes;
  m_ForecastList.AddListWrites(u"WD", &writes);
  if (m_ForecastSource == WEATHER_SOURCE_OFF) {
    m_ForecastTimeStamp = SYSTEMTIME();
    writes.Remove(LOCATION_VALUE_FORECAST_TIMESTAMP);
  } else {
    ::GetSystemTime(&m_ForecastTimeStamp);
    writes.Write(LOCATION_VALUE_FORECAST_TIMESTAMP, FormatUserTimeStamp(m_ForecastTimeStamp));
  }
  // As with a stamp alone, the one in memory serves this program either way.
  if (writes.Commit(key)) return true;
  LogMessage(u"SaveForecastAndTimeStamp - ERROR - %s not saved", key);
  return false;
}

void CWeatherForecast::SaveTimezoneTimeStamp(bool clear) {
  SaveTimeStamp(this, &m_TimezoneTimeStamp, LOCATION_VALUE_TIMEZONE_TIMESTAMP, clear);
}

void CWeatherForecast::SaveImageDownloadTimeStamp(bool clear) {
  SaveTimeStamp(this, &m_ImageTimeStamp, LOCATION_VALUE_IMAGE_TIMESTAMP, clear);
}

void CWeatherForecast::SaveHistoricalTimeStamp(bool clear) {
  SaveTimeStamp(this, &m_HistoricalTimeStamp, LOCATION_VALUE_HISTORICAL_TIMESTAMP, clear);
}

bool CWeatherForecast::ResetToDefaults() {
  CAutoLock lock(&m_Lock);
  m_CurrentConditionsSource = CC_SOURCE_FRESHEST;
  m_ForecastSource = WEATHER_SOURCE_DEFAULT_TEMPLATE;
  m_HistoricalSource = WEATHER_SOURCE_DEFAULT_TEMPLATE;
  for (SharedString& text : m_CustomTemplates) text.Release();

  m_Elevation = -1000.0f;
  m_ManualTimezone = false;
  m_Longitude = 0.0;
  m_Latitude = 0.0;
  m_Timezone = 0.0f;
  SetTimeZoneId(-1);
  SetTimeZoneName(nullptr);

  m_Options |= LOCATION_OPTION_ALERTS_ACTIVE_STATION | LOCATION_OPTION_ALERT_CLASS_1;
  m_Options &= ~(DWORD)(LOCATION_OPTION_ALERTS_ALL_STATIONS | LOCATION_OPTION_ALERT_CLASS_2 |
                        LOCATION_OPTION_TEMPLATE_MAPS_ADDED);

  ClearICAOStations(true);
  ClearWeatherData(true);
  // Exactly the values reset; a name or an automatic update stored meanwhile stays.
  LocationPatch patch;
  patch.TakeSourcesAndTemplates(*this);
  patch.TakePositionAndTimeZone(*this);
  patch.TakeStations(*this);
  patch.manualTimezone = false;
  patch.SetOptionBits(LOCATION_OPTION_ALERTS_ACTIVE_STATION | LOCATION_OPTION_ALERT_CLASS_1, true);
  patch.SetOptionBits(LOCATION_OPTION_ALERTS_ALL_STATIONS | LOCATION_OPTION_ALERT_CLASS_2 |
                          LOCATION_OPTION_TEMPLATE_MAPS_ADDED,
                      false);
  const bool stored = StorePatch(patch);

  SaveImageDownloadTimeStamp(true);
  SaveCurrentConditionsTimeStamp(true);
  SaveForecastTimeStamp(true);
  SaveTimezoneTimeStamp(true);
  return stored;
}

// ---- Decisions ------------------------------------------------------------------------------

bool CWeatherForecast::NeedsAutomaticUpdate(const SYSTEMTIME& now) {
  int level = CheckUpdateRequired(now, true, false);
  if (level <= AGE_LEVEL_FRESH) return false;
  if (IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(this)) {
    LogMessage(u"%s - newer data available which we have not already loaded - loading now",
               m_CityCode.GetText());
    LoadStoredWeather(nullptr, false);
    level = CheckUpdateRequired(now, false, false);
    if (level <= AGE_LEVEL_FRESH) return false;
  }
  LogMessage(u"%s needs updating", m_CityCode.GetText());
  return true;
}

int CWeatherForecast::GetTimezoneUpdateState(const SYSTEMTIME& now) {
  const int kFresh = 1;
  const int kDue = 3;
  LoadStoredWeather(nullptr, true);
  CAutoLock lock(&m_Lock);
  SYSTEMTIME stamp = m_TimezoneTimeStamp;

  if (!HasPositionAndTimeZone() || m_TimeZoneName.IsEmpty())
    return DiffHours(&now, &stamp) > 1.0f ? kDue : kFresh;
  // A time of year 0 is no time at all.
  if (m_ManualTimezone || now.wYear == 0) return kFresh;

  const int days = DiffDays(&now, &stamp);
  if (days > 7 || days < 0) return kDue;
  if (days == 0) return kFresh;
  // Known time zones are looked up again once a week, on Sunday (UTC) once the location's
  // night is over, in case its daylight rule changed.
  if (!IsSunday(now)) return kFresh;
  SYSTEMTIME local = {};
  GetLocalTime(&local);
  return local.wHour > 3 ? kDue : kFresh;
}

// ---- Setters --------------------------------------------------------------------------------

void SetUpdateTimezoneFromDatabase(TimezoneFromDatabaseFunction update) {
  TimezoneFromDatabaseHook().store(update);
}

void CWeatherForecast::SetTimeZoneId(int id) {
  CAutoLock lock(&m_Lock);
  m_TimeZoneID = id;
  TimezoneFromDatabaseFunction fromDatabase = TimezoneFromDatabaseHook().load();
  if (m_ManualTimezone || id < 0 || !fromDatabase) return;
  bool changed = false;
  bool daylightSaving = m_DayLightSaving;
  fromDatabase(this, &changed, &daylightSaving);
  m_DayLightSaving = daylightSaving;
}

void CWeatherForecast::SetTimeZoneName(LPCWSTR text) {
  CAutoLock lock(&m_Lock);
  if (text)
    m_TimeZoneName.Set(text);
  else
    m_TimeZoneName.Release();
}

int CWeatherForecast::SetOptionFlags(DWORD bits, bool on, bool writeNow) {
  // Stored, only these bits change, in "Options" as stored now: another program may have
  // changed the others since this one loaded the location.
  if (writeNow) return SetStoredOptionBits(this, bits, on) ? 1 : 0;
  CAutoLock lock(&m_Lock);
  const DWORD before = m_Options;
  if (on)
    m_Options |= bits;
  else
    m_Options &= ~bits;
  return (int)before;
}

void CWeatherForecast::LocationTimeToUTC(SYSTEMTIME* time) const { UTCToLocationTime(time, true); }

bool CWeatherForecast::HasStationData(bool any) {
  CAutoLock lock(&m_Lock);
  if (!any) {
    if (m_CurrentConditionsSource == CC_SOURCE_OFF ||
        m_CurrentConditionsSource == CC_SOURCE_OWN_RECORD)
      return true;
    if (!UsesICAOStations()) return false;
  }
  for (int i = 0; i < m_StationCount; ++i) {
    const CStationRecord& station = m_Stations[i];
    if (station.m_Code[0] || station.m_Elevation != 0.0f || station.m_Longitude != 0.0f ||
        station.m_Latitude != 0.0f)
      return true;
  }
  return false;
}

// ---- Maps -----------------------------------------------------------------------------------

CMapImage* CWeatherForecast::AddMap() { return AddMap(std::make_unique<CMapImage>()); }

CMapImage* CWeatherForecast::AddMap(std::unique_ptr<CMapImage> map) {
  if (!map) return nullptr;
  CAutoLock lock(&m_Lock);
  CMapImage* added = m_Maps.emplace_back(std::move(map)).get();
  m_MapListHeld = true;
  UpdateMapRegistryKeys();
  return added;
}

std::unique_ptr<CMapImage> CWeatherForecast::RemoveMap(int index) {
  CAutoLock lock(&m_Lock);
  if (index < 0 || index >= GetMapCount()) return nullptr;
  std::unique_ptr<CMapImage> removed = std::move(m_Maps[static_cast<size_t>(index)]);
  m_Maps.erase(m_Maps.begin() + index);
  UpdateMapRegistryKeys();
  return removed;
}

bool CWeatherForecast::SwapMaps(int first, int second) {
  CAutoLock lock(&m_Lock);
  if (!GetMap(first) || !GetMap(second)) return false;
  std::swap(m_Maps[static_cast<size_t>(first)], m_Maps[static_cast<size_t>(second)]);
  UpdateMapRegistryKeys();
  return true;
}

void CWeatherForecast::UpdateMapRegistryKeys() {
  CAutoLock lock(&m_Lock);
  for (int i = 0; i < GetMapCount(); ++i) m_Maps[static_cast<size_t>(i)]->SetRegistryKey(this, i);
}

void CWeatherForecast::AddDefaultMaps() {
  // The list's lock comes before the location's own.
  CLocationListLock listLock;
  if (AutomaticImagesOff()) return;
  if (CountEnabledMaps() == 0) return;

  SharedString url;
  for (int which = 0; which < kWorldMapKinds; ++which) {
    if (!GetWorldMapURL(which, url) || FindWorldMap(which) >= 0) continue;
    bool elsewhere = false;
    const int count = GetLocationCount();
    for (int i = 0; i < count && !elsewhere; ++i) {
      CWeatherForecast* other = GetLocation(i);
      if (!other || other == this || !IsLocationEnabled(i, false)) continue;
      elsewhere = other->FindWorldMap(which) >= 0;
    }
    if (elsewhere || m_Index < 0 || m_Index != GetHomeCityIndex()) continue;
    auto map = std::make_unique<CMapImage>();
    map->m_URL.Set(url.GetText());
    map->m_Enable = true;
    // A default map: it follows WorldMapServer until the person edits its address.
    map->SetDefaultAddress(url.GetText());
    if (FindStoredCityCode(m_CityCode) < 0) {
      // A location not listed yet (the default locations being made) is stored whole when it is
      // added to the list.
      (void)AddMap(std::move(map));
      continue;
    }
    // Appended to the maps stored now, as one change, never by a write of the whole list from
    // this copy: a person may have edited or deleted maps since it was loaded.
    (void)EditStoredMaps(this, u"AddDefaultMaps", [&](CStoredMapsEdit& maps) {
      for (const CStoredMap& stored : maps.Maps())
        if (IsWorldMapAddress(stored.url.c_str())) return true;  // stored meanwhile
      return maps.Append(map.get());
    });
  }
}

void CWeatherForecast::DeleteThumbnail(LPCWSTR folder) {
  SharedString name;
  GetThumbnailFileName(name, folder ? folder : DataPaths().m_CachePath.GetText());
  if (!name.IsEmpty()) DeleteFileW(name.GetText());
}

void CWeatherForecast::ClearMapsDoneFlags() {
  CAutoLock lock(&m_Lock);
  for (const auto& map : m_Maps) map->SetDone(false);
}
