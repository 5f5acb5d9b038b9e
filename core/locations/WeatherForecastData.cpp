// The weather half of the location object: loading the stored records and download time
// stamps, tidying out-of-date data, choosing the current-conditions record, the freshness levels
// of each kind of data, and day or night at the location.
#include <atomic>
#include <cmath>
#include <string>

#include "core/astronomy/DayOrNight.h"
#include "core/astronomy/SunTimes.h"
#include "core/signalling/StopFlag.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "core/log/DebugLog.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/locations/WeatherForecast.h"
#include "platform/text/wtext.h"

namespace {

// All four freshness methods below hand this same margin to GetDataAgeLevel, so a change here
// moves the nearly-due point of every kind at once.
const unsigned kNearlyDueSeconds = 300;

bool Aborted() { return IsFlagSet(GetProgramAbortFlag()); }

// 1 January 2000 stands for "never downloaded". It is a complete date, unlike a zeroed SYSTEMTIME,
// so the date arithmetic and comparisons further down work on it, and a real download stamp
// compares as later.
SYSTEMTIME ClearedTimeStamp() {
  SYSTEMTIME t = {};
  t.wYear = 2000;
  t.wMonth = 1;
  t.wDay = 1;
  return t;
}

// The time fields stay zero, so two results for the same day are equal and DiffDays counts whole
// days whatever the hour was.
SYSTEMTIME DateOf(const SYSTEMTIME& t) {
  SYSTEMTIME d = {};
  d.wYear = t.wYear;
  d.wMonth = t.wMonth;
  d.wDay = t.wDay;
  return d;
}

// A location that holds nothing tells why: it was cleared then. Not written for a location
// another program removed meanwhile, whose key must not come back for it.
void RecordWeatherCleared(LPCWSTR code, LPCWSTR key) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  (void)WriteWhileListed(code, LOCATION_VALUE_WEATHER_CLEARED, [&] {
    return RegWriteUserTimeStamp(nullptr, key, LOCATION_VALUE_WEATHER_CLEARED, now);
  });
}

// False when the value is absent or cannot be parsed. An absent value leaves *stamp untouched,
// which is how LoadStoredWeather keeps the cleared stamp for a kind that was not stored.
bool ReadTimeStamp(CRegKeyReader& reader, LPCWSTR name, SYSTEMTIME* stamp) {
  const std::optional<std::u16string> text = reader.ReadString(name);
  return text && ParseDateTimeString(text->c_str(), stamp);
}

}  // namespace

// ---- Clearing and loading -------------------------------------------------------------------

void CWeatherForecast::ClearCurrentConditions() {
  // ClearWeatherData already holds m_Lock when it calls this, as LoadStoredWeather does when it
  // calls ClearWeatherData. The lock must therefore stay one that the same thread can take again.
  CAutoLock lock(&m_Lock);
  if (m_StationRecords) {
    for (int i = 0; i < m_StationCount; ++i)
      if (m_StationRecords[i]) m_StationRecords[i]->Clear();
  }
  m_CurrentRecord.Clear();
}

// With deleteStored false only the members are reset, which LoadStoredWeather uses to start from a
// blank object. With true the stored records, lists, stamps, failures and messages go as well. The
// station list itself is kept in both cases.
void CWeatherForecast::ClearWeatherData(bool deleteStored) {
  CAutoLock lock(&m_Lock);
  m_ActiveStation = 0;
  m_ForecastList.Clear();
  m_HistoricalList.Clear();
  ClearCurrentConditions();
  if (deleteStored) {
    // Writing the cleared records and empty lists deletes their stored values.
    m_ForceDailyFromHourly = false;
    // While this is true, LoadStoredWeather with onlyIfNotLoaded returns at once, so a load on
    // demand during the clearing cannot bring the stored weather back. The last line of the method
    // sets it to false again.
    m_WeatherLoaded = true;
    SaveWeatherData(true, true, true);
    const LPCWSTR key = GetRegistryKey();
    CWeatherRecord cleared;
    // Slots past the present station count may hold records from a time when the list was longer.
    // With 3 stations and a maximum of 10, slots 3 to 9 are overwritten here.
    for (int i = m_StationCount; i < m_MaxICAOStations; ++i) cleared.Save(key, i);
    // Either may never have been stored; one that stays reads for a station no longer there.
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, u"ActiveICAOStation");
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, u"DownloadResult");
    // The maps are not the weather: their pictures stay in the cache (the image commands clear
    // them), and so do their stamp and failure, which tell what the cache holds.
    for (LPCWSTR failure : {LOCATION_VALUE_FORECAST_FAILURE, LOCATION_VALUE_HISTORICAL_FAILURE,
                            LOCATION_VALUE_CC_FAILURE})
      (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, failure);
    SaveCurrentConditionsTimeStamp(true);
    SaveForecastTimeStamp(true);
    SaveTimezoneTimeStamp(true);
    SaveHistoricalTimeStamp(true);
    RecordWeatherCleared(m_CityCode.GetText(), key);
  }
  // All three years at zero is the sign IsDaytime looks for to calculate the sun times afresh.
  m_Sunrise = SYSTEMTIME();
  m_Sunset = SYSTEMTIME();
  m_SolarNoon = SYSTEMTIME();
  m_CurrentConditionsTimeStamp = ClearedTimeStamp();
  m_ForecastTimeStamp = ClearedTimeStamp();
  m_TimezoneTimeStamp = ClearedTimeStamp();
  // When stored data is deleted the image stamp stays in the registry, so the member keeps it too.
  // On the loading path it is reset, because LoadStoredWeather reads it again straight afterwards.
  if (!deleteStored) m_ImageTimeStamp = ClearedTimeStamp();
  m_HistoricalTimeStamp = ClearedTimeStamp();
  if (deleteStored) {
    SYSTEMTIME none = {};
    // A null text makes each of these setters delete its value, and the expiry and class arguments
    // are not looked at on that path.
    SetAlertForecastMsg(nullptr, none, 0);
    // SetAlertCurrentMsg deletes by name before it checks the station index, so numbers beyond the
    // maximum work here. With a maximum of 10 this removes AlertCurrentMsg00 to AlertCurrentMsg29.
    for (int i = 0; i < m_MaxICAOStations + 20; ++i) SetAlertCurrentMsg(i, nullptr, 0);
    // The 8 here and the 16 below must follow kAlertMsgCount and kUserMsgCount in
    // WeatherForecastAlerts.cpp. If those grow and these do not, the highest numbered messages
    // survive a clear.
    for (int i = 0; i < 8; ++i) SetAlertMsg(i, nullptr);
    for (int i = 0; i < 16; ++i) SetUserMsg(i, nullptr);
  }
  m_DownloadResult = 0;
  m_WeatherLoaded = false;
}

// Returns true on every path, also when nothing was read, so the result does not tell whether data
// is present; m_WeatherLoaded records that a load was done. The source argument has no effect.
bool CWeatherForecast::LoadStoredWeather(CSettingsFile* source, bool onlyIfNotLoaded) {
  (void)source;
  if (!IsEnabled() || Aborted()) return true;
  CAutoLock lock(&m_Lock);
  // Tested under the lock: of two threads asking at the same moment, the second waits, then finds
  // the weather loaded and does not read it again.
  if (onlyIfNotLoaded && m_WeatherLoaded) return true;
  // Weather lives only under a location's own code, never in the key code-less slots share.
  if (m_CityCode.IsEmpty()) return true;

  // Resets the members first, so that a value missing from the registry leaves a blank and not
  // what was loaded before. False keeps the stored values, which are read next.
  ClearWeatherData(false);
  const LPCWSTR key = GetRegistryKey();
  for (int i = 0; i < m_StationCount && !Aborted(); ++i)
    if (m_StationRecords[i]) m_StationRecords[i]->Load(key, i);
  CRegKeyReader reader(nullptr, key);
  ReadActiveStation(reader);
  m_CurrentRecord.Load(key, WEATHER_RECORD_CURRENT);
  m_ForecastList.LoadFromRegistry(key, u"WD", false, GetProgramAbortFlag());
  m_HistoricalList.LoadFromRegistry(key, u"HD", true, GetProgramAbortFlag());

  // For a kind that is switched off the stored stamp is not read and the member stays at 1 January
  // 2000. The time zone, image and historical stamps are read regardless of source.
  if (m_CurrentConditionsSource != CC_SOURCE_OFF)
    ReadTimeStamp(reader, LOCATION_VALUE_CC_TIMESTAMP, &m_CurrentConditionsTimeStamp);
  if (m_ForecastSource != WEATHER_SOURCE_OFF)
    ReadTimeStamp(reader, LOCATION_VALUE_FORECAST_TIMESTAMP, &m_ForecastTimeStamp);
  ReadTimeStamp(reader, LOCATION_VALUE_TIMEZONE_TIMESTAMP, &m_TimezoneTimeStamp);
  ReadTimeStamp(reader, LOCATION_VALUE_IMAGE_TIMESTAMP, &m_ImageTimeStamp);
  ReadTimeStamp(reader, LOCATION_VALUE_HISTORICAL_TIMESTAMP, &m_HistoricalTimeStamp);

  // Must follow the reads above: it works on the loaded records and lists, and may also correct
  // the current-conditions stamp.
  SortWeatherData();
  m_WeatherLoaded = true;
  return true;
}

// Removes what is out of date from memory: station records, their forecast reports, the location's
// own record and old forecast entries. It writes nothing to the registry itself.
bool CWeatherForecast::SortWeatherData() {
  CAutoLock lock(&m_Lock);
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  const SYSTEMTIME today = DateOf(now);
  SYSTEMTIME yesterday = today;
  AddToSystemTime(&yesterday, 0, 0, -1, 0, 0, 0);

  // Days are UTC days. On the 15th a record from the 14th at 00:05 is still recent, while one from
  // the 13th at 23:55 is not. A record dated tomorrow fails as well.
  auto isRecent = [&](const SYSTEMTIME& t) {
    return IsSameDate(&t, &today) || IsSameDate(&t, &yesterday);
  };

  for (int i = 0; i < m_StationCount; ++i) {
    CWeatherRecord* record = m_StationRecords[i];
    if (!record) continue;
    if (record->Valid && !isRecent(record->Time)) record->Clear();
    if (record->TafText) {
      // A forecast report is kept on its issue day and the day after: one issued on the 14th
      // still counts on the 15th and is gone from the 16th on.
      SYSTEMTIME issued = {};
      // A report whose issue time cannot be read is dropped, since its age is unknown. One dated
      // after today's UTC date gives a negative age and is dropped too.
      bool keep = ParseMetarIssueTime(record->TafText, &issued, GetTimezoneHours());
      if (keep) {
        const int age = DiffDays(&today, &issued);
        keep = age >= 0 && age <= 1;
      }
      if (!keep) {
        // The text is an array the record owns. The pointer is cleared after the delete so that
        // later readers see no report and nothing frees it twice.
        delete[] record->TafText;
        record->TafText = nullptr;
      }
    }
  }

  if (m_CurrentRecord.Valid && !isRecent(m_CurrentRecord.Time)) m_CurrentRecord.Clear();

  // DiffDays is negative when the stamp lies ahead of today, so this catches a stamp more than a
  // week in the future, as after a clock was set back. On the 14th a stamp of the 22nd gives -8
  // and becomes the 13th; one of the 21st gives -7 and stays. Left alone, such a stamp would make
  // the data look fresh until that day came.
  if (DiffDays(&today, &m_CurrentConditionsTimeStamp) < -7) m_CurrentConditionsTimeStamp = yesterday;

  m_ForecastList.DropOldRecords();
  if (m_ForecastList.GetCount() == 0 && m_ForecastSource != WEATHER_SOURCE_OFF) {
    LogMessage(u"CWeatherForecast::SortWeatherData - *** unable to find valid forecast data for %s",
               m_CityCode.GetText());
  }
  return true;
}

// ---- Which record gives the current conditions ----------------------------------------------

CWeatherRecord* CWeatherForecast::GetCurrentConditions() {
  CAutoLock lock(&m_Lock);
  switch (m_CurrentConditionsSource) {
    case CC_SOURCE_FRESHEST:
    case CC_SOURCE_CHOSEN_OR_OWN:
      // These two sources can fall back on the location's own record when the active station is
      // not a valid index. The station-only sources below have no such fallback.
      return IsValidStationIndex(m_ActiveStation) ? m_StationRecords[m_ActiveStation]
                                                  : &m_CurrentRecord;
    case CC_SOURCE_OWN_RECORD:
      return &m_CurrentRecord;
    case CC_SOURCE_FRESHEST_STATION:
    case CC_SOURCE_CHOSEN_STATION:
      // Takes the address of m_ActiveStation, so asking for the current conditions can itself
      // change which station is active.
      ClampStationIndex(this, &m_ActiveStation);
      return m_StationCount > 0 ? m_StationRecords[m_ActiveStation] : nullptr;
    default:
      return nullptr;
  }
}

// Judges by the observation's own time, not by when it was downloaded. Only the too-old level
// counts: data that is merely due still shows. A switched-off source gives AGE_LEVEL_OFF and so
// false here, which is why the callers below test the source themselves.
bool CWeatherForecast::HasNoCurrentConditions() {
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  return GetCurrentConditionsUpdateState(now, true) == AGE_LEVEL_TOO_OLD;
}

namespace {
// One switch for all locations. It is atomic because it is read and set without any location's
// lock.
std::atomic<bool> g_CurrentConditionsShown{true};
}  // namespace

void CWeatherForecast::SetCurrentConditionsShown(bool shown) { g_CurrentConditionsShown = shown; }

bool CWeatherForecast::AreCurrentConditionsShown() { return g_CurrentConditionsShown; }

bool CWeatherForecast::HasValidCurrentConditions() {
  if (!g_CurrentConditionsShown || m_CurrentConditionsSource == CC_SOURCE_OFF) return false;
  const CWeatherRecord* record = GetCurrentConditions();
  if (!record || !record->Valid || !record->IsValid()) return false;
  return !HasNoCurrentConditions();
}

// Compares addresses: only the very record GetCurrentConditions picks qualifies, and a copy with
// the same contents does not.
bool CWeatherForecast::IsCurrentObservation(const CWeatherRecord* record) {
  if (!g_CurrentConditionsShown || !record || record != GetCurrentConditions() ||
      m_CurrentConditionsSource == CC_SOURCE_OFF)
    return false;
  if (!record->Valid) return false;
  return !HasNoCurrentConditions();
}

// Decides by exclusion and does not search the forecast list: any valid record other than the
// current one passes while the forecast source is on. The caller has to know where the record came
// from.
bool CWeatherForecast::IsForecastRecord(const CWeatherRecord* record) {
  if (!record || record == GetCurrentConditions() || m_ForecastSource == WEATHER_SOURCE_OFF) return false;
  return record->IsValid();
}

// This and the two checks below look at the lists as they are in memory; none of them loads stored
// weather first.
bool CWeatherForecast::HasCurrentHourlyForecast(bool ahead) {
  CAutoLock lock(&m_Lock);
  return m_ForecastSource != WEATHER_SOURCE_OFF && m_ForecastList.HasCurrentTimedRecord(ahead);
}

bool CWeatherForecast::HasForecast() {
  CAutoLock lock(&m_Lock);
  return m_ForecastSource != WEATHER_SOURCE_OFF && m_ForecastList.HasValidDayRecord();
}

bool CWeatherForecast::HasHistorical() {
  CAutoLock lock(&m_Lock);
  return m_HistoricalSource != WEATHER_SOURCE_OFF && m_HistoricalList.HasValidRecord();
}

// Matches on the month alone, so 3 March and 30 March both give the first March record, whatever
// its day or year. Without a date the computer's local date is used; null means no record for that
// month.
CWeatherRecord* CWeatherForecast::FindHistoricalForDate(const SYSTEMTIME* date) {
  SYSTEMTIME when;
  if (date)
    when = *date;
  else
    ::GetLocalTime(&when);
  CAutoLock lock(&m_Lock);
  for (int i = 0; i < m_HistoricalList.GetCount(); ++i) {
    CWeatherRecord* record = m_HistoricalList.GetRecord(i);
    if (record && record->Time.wMonth == when.wMonth) return record;
  }
  return nullptr;
}

CWeatherRecord* CWeatherForecast::GetConditionsForTime(const SYSTEMTIME& t) {
  CAutoLock lock(&m_Lock);
  CWeatherRecord* current = GetCurrentConditions();
  // With an expiry of 120 minutes, a time 90 minutes after the observation still gets the current
  // record and one 150 minutes after gets the forecast. A time before the observation gives a
  // negative difference and so also gets the current record.
  if (current && current->Valid &&
      DiffMinutes(&t, &current->Time) < (float)NVUpdateOptions().GetExpireCurrentConditions())
    return current;
  return m_ForecastList.FindFirstFrom(&t);
}

// ---- Freshness ------------------------------------------------------------------------------

int CWeatherForecast::GetCurrentConditionsUpdateState(const SYSTEMTIME& now, bool useRecordTime) {
  if (!IsEnabled() || m_CurrentConditionsSource == CC_SOURCE_OFF) return AGE_LEVEL_OFF;
  LoadStoredWeather(nullptr, true);
  CAutoLock lock(&m_Lock);
  // The download stamp tells how long ago data was fetched, the record's time how old the
  // observation is. A station that reports late can be fresh by the first and due by the second.
  // Without a record the stamp is used in either case.
  SYSTEMTIME judged = m_CurrentConditionsTimeStamp;
  if (useRecordTime) {
    const CWeatherRecord* record = GetCurrentConditions();
    if (record) judged = record->Time;
  }
  return GetDataAgeLevel(now, judged, (unsigned)NVUpdateOptions().GetUpdateRate(),
                         (unsigned)NVUpdateOptions().GetExpireCurrentConditions(),
                         kNearlyDueSeconds);
}

int CWeatherForecast::GetForecastUpdateState(const SYSTEMTIME& now) {
  if (!IsEnabled()) return AGE_LEVEL_OFF;
  CAutoLock lock(&m_Lock);
  if (m_ForecastSource == WEATHER_SOURCE_OFF) return AGE_LEVEL_OFF;
  LoadStoredWeather(nullptr, true);
  // A forecast in which no record has an icon counts as too old whatever its stamp says, so a
  // recent download that brought nothing usable does not pass as fresh.
  bool hasIcon = false;
  for (int i = 0; i < m_ForecastList.GetCount() && !hasIcon; ++i) {
    const CWeatherRecord* record = m_ForecastList.GetRecord(i);
    hasIcon = record && record->Icon >= 0;
  }
  if (!hasIcon) return AGE_LEVEL_TOO_OLD;
  // The rate is also the maximum age: an overdue forecast is too old at once.
  const unsigned rate = (unsigned)NVUpdateOptions().GetForecastUpdateRate();
  return GetDataAgeLevel(now, m_ForecastTimeStamp, rate, rate, kNearlyDueSeconds);
}

int CWeatherForecast::GetHistoricalUpdateState(const SYSTEMTIME& now) {
  if (!IsEnabled()) return AGE_LEVEL_OFF;
  CAutoLock lock(&m_Lock);
  if (m_HistoricalSource == WEATHER_SOURCE_OFF) return AGE_LEVEL_OFF;
  LoadStoredWeather(nullptr, true);
  const unsigned rate = (unsigned)NVUpdateOptions().GetHistoricalUpdateRate();
  // As for the forecast, the rate serves as both the update interval and the maximum age.
  return GetDataAgeLevel(now, m_HistoricalTimeStamp, rate, rate, kNearlyDueSeconds);
}

int CWeatherForecast::GetImagesUpdateState(const SYSTEMTIME& now) {
  if (!IsEnabled()) return AGE_LEVEL_OFF;
  CAutoLock lock(&m_Lock);
  if (CountEnabledMaps() == 0 || GetEnabledMapIndex(0) < 0) return AGE_LEVEL_OFF;
  // Images have an expiry apart from their update rate, so they can be due for a download and
  // still not be too old.
  return GetDataAgeLevel(now, m_ImageTimeStamp, (unsigned)NVUpdateOptions().GetImageUpdateRate(),
                         (unsigned)NVUpdateOptions().GetExpireImages(), kNearlyDueSeconds);
}

bool CWeatherForecast::UpdateFreshnessStates(const SYSTEMTIME& now) {
  int states[4];
  // The four indexes must be exactly 0 to 3, or the loop below would compare an entry that was
  // never set. The levels are worked out before the lock is taken here; each method locks for
  // itself.
  states[UPDATE_STATE_CURRENT] = GetCurrentConditionsUpdateState(now, true);
  states[UPDATE_STATE_FORECAST] = GetForecastUpdateState(now);
  states[UPDATE_STATE_IMAGES] = GetImagesUpdateState(now);
  states[UPDATE_STATE_HISTORICAL] = GetHistoricalUpdateState(now);
  CAutoLock lock(&m_Lock);
  bool changed = false;
  for (int i = 0; i < 4; ++i) {
    if (m_UpdateStates[i] != states[i]) {
      m_UpdateStates[i] = states[i];
      changed = true;
    }
  }
  return changed;
}

// Gives the level of the first kind found due, in the order of the table, which is not necessarily
// the highest of them. If none is due the answer is nearly due, then fresh, and off when no
// enabled kind has a level.
int CWeatherForecast::CheckUpdateRequired(const SYSTEMTIME& now, bool log, bool useRecordTime) {
  if (!IsEnabled()) return AGE_LEVEL_OFF;
  LoadStoredWeather(nullptr, true);

  struct Kind {
    bool enabled;
    const WCHAR* name;
  };
  // The order must match the cases of the switch below. The flags here are the program's options;
  // a kind switched off for this location alone is caught by its own method, which returns
  // AGE_LEVEL_OFF.
  const Kind kinds[4] = {
      {NVUpdateOptions().IsCurrentConditionsEnabled(true), u"current conditions"},
      {NVUpdateOptions().IsForecastEnabled(true), u"forecast"},
      {NVUpdateOptions().IsHistoricalEnabled(true), u"historical"},
      {NVUpdateOptions().IsImagesEnabled(true), u"images"},
  };
  bool nearlyDue = false;
  bool anyLevel = false;
  for (int i = 0; i < 4; ++i) {
    if (!kinds[i].enabled) continue;
    int level = 0;
    switch (i) {
      case 0: level = GetCurrentConditionsUpdateState(now, useRecordTime); break;
      case 1: level = GetForecastUpdateState(now); break;
      case 2: level = GetHistoricalUpdateState(now); break;
      default: level = GetImagesUpdateState(now); break;
    }
    if (level >= AGE_LEVEL_DUE) {
      if (log) LogMessage(u"%s %s needs to update", m_CityCode.GetText(), kinds[i].name);
      return level;
    }
    // Does not return yet: a later kind may be fully due, and that outranks nearly due.
    if (level == AGE_LEVEL_NEARLY_DUE) {
      if (log) LogMessage(u"%s %s nearly time to update", m_CityCode.GetText(), kinds[i].name);
      nearlyDue = true;
    }
    if (level != AGE_LEVEL_OFF) anyLevel = true;
  }
  if (nearlyDue) return AGE_LEVEL_NEARLY_DUE;
  return anyLevel ? AGE_LEVEL_FRESH : AGE_LEVEL_OFF;
}

void CWeatherForecast::GetLatestDownloadTime(SYSTEMTIME* out) {
  if (!out) return;
  CAutoLock lock(&m_Lock);
  // Stays the result when no map is enabled and no source is on, so the caller gets 1 January 2000
  // and not a zeroed time.
  SYSTEMTIME latest = ClearedTimeStamp();
  if (CountEnabledMaps() > 0) latest = m_ImageTimeStamp;
  const struct {
    int source;
    const SYSTEMTIME* stamp;
  } kinds[3] = {{m_CurrentConditionsSource, &m_CurrentConditionsTimeStamp},
                {m_ForecastSource, &m_ForecastTimeStamp},
                {m_HistoricalSource, &m_HistoricalTimeStamp}};
  for (const auto& kind : kinds)
    if (kind.source != 0 && CompareToSecond(*kind.stamp, latest) > 0) latest = *kind.stamp;
  *out = latest;
}

void CWeatherForecast::GetNextUpdateTime(SYSTEMTIME* out) {
  if (!out) return;
  CAutoLock lock(&m_Lock);
  // The year 5000 is later than any real update time, so the first kind that applies replaces it.
  // If none applies it is returned as it is, and callers must read it as "no update planned".
  SYSTEMTIME earliest = {};
  earliest.wYear = 5000;
  earliest.wMonth = 1;
  earliest.wDay = 1;
  const struct {
    bool applies;
    const SYSTEMTIME* stamp;
    int rate;
    LPCWSTR failure;
  } kinds[4] = {
      {NVUpdateOptions().IsImagesEnabled(true) && CountEnabledMaps() > 0, &m_ImageTimeStamp,
       NVUpdateOptions().GetImageUpdateRate(), LOCATION_VALUE_IMAGE_FAILURE},
      {NVUpdateOptions().IsCurrentConditionsEnabled(true) && m_CurrentConditionsSource != CC_SOURCE_OFF,
       &m_CurrentConditionsTimeStamp, NVUpdateOptions().GetUpdateRate(), LOCATION_VALUE_CC_FAILURE},
      {NVUpdateOptions().IsForecastEnabled(true) && m_ForecastSource != WEATHER_SOURCE_OFF, &m_ForecastTimeStamp,
       NVUpdateOptions().GetForecastUpdateRate(), LOCATION_VALUE_FORECAST_FAILURE},
      {NVUpdateOptions().IsHistoricalEnabled(true) && m_HistoricalSource != WEATHER_SOURCE_OFF,
       &m_HistoricalTimeStamp, NVUpdateOptions().GetHistoricalUpdateRate(), LOCATION_VALUE_HISTORICAL_FAILURE},
  };
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  for (const auto& kind : kinds) {
    if (!kind.applies) continue;
    SYSTEMTIME next = *kind.stamp;
    // The rate is in minutes: a stamp of 10:00 with a rate of 60 gives 11:00. A result already
    // past means an update is due now.
    AddToSystemTime(&next, 0, 0, 0, 0, kind.rate, 0);
    // A kind that keeps failing (a service that answers with an error) is tried again only
    // after the wait, whoever asks: else every check finds it due and starts the updater anew.
    SYSTEMTIME failed;
    // A failure delays only a kind that is already due. With the next update at 11:00, the clock
    // at 11:05, a failure at 11:02 and a wait of 15 minutes, the next try is at 11:17. The &&
    // matters: failed holds a time only once FailedRecently has returned true.
    if (CompareToSecond(next, now) <= 0 && FailedRecently(kind.failure, now, &failed)) {
      next = failed;
      AddToSystemTime(&next, 0, 0, 0, 0, NVUpdateOptions().GetFailedUpdateWaitTime(), 0);
    }
    if (CompareToSecond(next, earliest) < 0) earliest = next;
  }
  *out = earliest;
}

bool CWeatherForecast::FailedRecently(LPCWSTR failureValue, const SYSTEMTIME& now, SYSTEMTIME* when) {
  std::u16string text;
  if (!failureValue || !RegReadString(HKEY_CURRENT_USER, GetRegistryKey(), failureValue, &text)) return false;
  SYSTEMTIME failed = {};
  // Only the first 19 characters are the time; whatever follows is ignored. A shorter or
  // unreadable value counts as no failure.
  if (text.size() < 19 || !ParseDateTimeString(text.substr(0, 19).c_str(), &failed)) return false;
  const float minutes = DiffMinutes(&now, &failed);
  // Set for any readable failure, also one too long ago for the method to return true.
  if (when) *when = failed;
  // A failure stamped ahead of the clock (the clock went back) counts as just now.
  return minutes < (float)NVUpdateOptions().GetFailedUpdateWaitTime();
}

// Compares the stored stamps with those in memory, so it notices a download that another process
// wrote. When nothing is newer it also drops old forecast records from memory, so it is more than
// a query.
bool IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(CWeatherForecast* location,
                                                          float marginHours) {
  if (!location) return false;
  CRegKeyReader reader(nullptr, location->GetRegistryKey());
  // A missing stamp is not newer. With a margin of 0.5 hours and 10:00 loaded, a stored 10:20 is
  // no news and 10:45 is. The margin keeps small differences from causing a reload.
  auto isNewer = [&](LPCWSTR name, const SYSTEMTIME& loaded) {
    SYSTEMTIME stored = {};
    return ReadTimeStamp(reader, name, &stored) && DiffHours(&stored, &loaded) > marginHours;
  };
  if (location->m_CurrentConditionsSource != CC_SOURCE_OFF &&
      isNewer(LOCATION_VALUE_CC_TIMESTAMP, location->m_CurrentConditionsTimeStamp))
    return true;
  if (location->m_ForecastSource != WEATHER_SOURCE_OFF &&
      isNewer(LOCATION_VALUE_FORECAST_TIMESTAMP, location->m_ForecastTimeStamp))
    return true;
  // A download of the history alone is news too: without it an open screen would keep last
  // month's records until some other kind came.
  if (location->m_HistoricalSource != WEATHER_SOURCE_OFF &&
      isNewer(LOCATION_VALUE_HISTORICAL_TIMESTAMP, location->m_HistoricalTimeStamp))
    return true;
  if (isNewer(LOCATION_VALUE_TIMEZONE_TIMESTAMP, location->m_TimezoneTimeStamp)) return true;

  if (location->m_ForecastSource != WEATHER_SOURCE_OFF) {
    CAutoLock lock = location->Lock();
    location->m_ForecastList.DropOldRecords();
    if (location->m_ForecastList.GetCount() == 0) {
      LogMessage(u"IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded - WARNING - detected no "
                 u"valid forecast data for %s",
                 location->m_CityCode.GetText());
    }
  }
  return false;
}

// ---- Day and night --------------------------------------------------------------------------

void CWeatherForecast::CalculateSunTimes(const SYSTEMTIME& date) {
  CAutoLock lock(&m_Lock);
  // The offset in force on that date, not the one stored at the last refresh: a week of sun
  // times may straddle a clock change.
  const int offset = LocationZoneOffsetOnDate(GetLocationZone(), date);
  CalculateLocalSunTimes(m_Latitude, m_Longitude, offset, date, &m_Sunrise, &m_Sunset, &m_SolarNoon);
}

// A given time is converted from UTC to the location's zone. A null one yields the computer's own
// local time, without conversion.
SYSTEMTIME CWeatherForecast::GetLocationTimeAt(const SYSTEMTIME* utcTime) const {
  SYSTEMTIME t{};
  if (utcTime) {
    t = *utcTime;
    UTCToLocationTime(&t, false);
  } else {
    GetLocalTime(&t);
  }
  return t;
}

// A record without a time of day already holds the location's date. Converting it as UTC could
// shift the day: midnight on the 14th in a zone five hours behind would become 19:00 on the 13th.
SYSTEMTIME CWeatherForecast::GetRecordDate(const CWeatherRecord& record) const {
  return record.HasTimeOfDay ? GetLocationTimeAt(&record.Time) : record.Time;
}

SYSTEMTIME CWeatherForecast::GetSunFormulaDate(const SYSTEMTIME& locationDate) const {
  // Uses the offset of that date, as CalculateSunTimes does, so the two agree on either side of a
  // clock change.
  const int offset = LocationZoneOffsetOnDate(GetLocationZone(), locationDate);
  return SunFormulaDate(m_Longitude, offset, locationDate);
}

void CWeatherForecast::CalculateSunTimesAt(const SYSTEMTIME* utcTime) {
  CalculateSunTimes(GetLocationTimeAt(utcTime));
}

void CWeatherForecast::CalculateSunTimesFor(const CWeatherRecord& record) {
  CalculateSunTimes(GetRecordDate(record));
}

bool CWeatherForecast::IsDaytime(const SYSTEMTIME* utcTime) {
  const SYSTEMTIME t = GetLocationTimeAt(utcTime);
  CAutoLock lock(&m_Lock);
  // Sun times are calculated here only when none are held, as after ClearWeatherData; otherwise
  // those of the latest calculation are used.
  if (m_Sunrise.wYear == 0 && m_Sunset.wYear == 0 && m_SolarNoon.wYear == 0) CalculateSunTimes(t);
  return IsDaytimeAt(m_Latitude, t, m_Sunrise, m_Sunset, m_SolarNoon);
}

// True only when day turned to night or back since the last call, so a caller can redraw just
// then. m_Daytime is updated in the same step, and a second call with the same time returns false.
bool CWeatherForecast::UpdateDayNightState(const SYSTEMTIME* utcTime) {
  const bool daytime = IsDaytime(utcTime);
  CAutoLock lock(&m_Lock);
  if (daytime == m_Daytime) return false;
  m_Daytime = daytime;
  return true;
}
