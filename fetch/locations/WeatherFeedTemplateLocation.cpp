// What a template run sees of its location: its identity, maps, messages, settings, the
// saving of what the run delivered, and every record the run adds.
#include "fetch/locations/WeatherFeed.h"

#include <memory>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationZone.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/locations/StationChoice.h"
#include "fetch/download/UpdaterFetch.h"
#include "fetch/locations/StationDatabase.h"
#include "fetch/locations/TimeZoneLookup.h"
#include "fetch/notify/ShellNotifications.h"
#include "fetch/template/FeedRunner.h"
#include "fetch/template/SkyTextIds.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

// ---- Location accessors ---------------------------------------------------------------------

LPCWSTR CWeatherFeed::GetLocationCode() {
  // Never null: a missing location or code gives an empty text, so callers can pass the result
  // straight to a log format.
  return Owner && Owner->m_CityCode.GetText() ? Owner->m_CityCode.GetText() : u"";
}

LPCWSTR CWeatherFeed::GetLocationName() {
  return Owner && Owner->m_CityName.GetText() ? Owner->m_CityName.GetText() : u"";
}

float CWeatherFeed::GetTimezone() { return Owner ? Owner->GetTimezoneHours() : 0.0f; }

// -1 stands for a feed without a location.
int CWeatherFeed::GetLocationIndex() { return Owner ? Owner->m_Index : -1; }

bool CWeatherFeed::IsHomeLocation() { return Owner && GetHomeCityIndex() == Owner->m_Index; }

DWORD CWeatherFeed::GetOptions() { return Owner ? Owner->m_Options : 0; }

void CWeatherFeed::SetOptionFlags(DWORD bits) {
  if (Owner) (void)SetStoredOptionBits(Owner, bits, true);
}

bool CWeatherFeed::WantsAlerts(int station) { return LocationWantsAlerts(Owner, station); }

void CWeatherFeed::UTCToLocationTime(SYSTEMTIME* time, bool backwards) {
  if (Owner && time) Owner->UTCToLocationTime(time, backwards);
}

void CWeatherFeed::LocationTimeToUTC(SYSTEMTIME* time, bool later) {
  if (Owner && time) LocationZoneLocalToUtc(Owner->GetLocationZone(), time, later);
}

// Records the outcome of one kind of download in two places, the run's notification and the
// location's registry key. A null text means success and removes the failure from both; any other
// text is noted and stored with the current UTC time in front. A kind that is neither forecast nor
// historical is treated as current conditions.
void CWeatherFeed::SaveDownloadFailure(int kind, LPCWSTR what) {
  if (!Owner) return;
  LPCWSTR name = kind == TEMPLATE_KIND_FORECAST     ? u"ForecastDownloadFailure"
                 : kind == TEMPLATE_KIND_HISTORICAL ? u"HistoricalDownloadFailure"
                                                    : u"CurrentConditionsDownloadFailure";
  LPCWSTR key = Owner->GetRegistryKey();
  // The run's failure notification names what the location's status names.
  const SharedString failure = DownloadFailureName(kind, GetLocationName(), GetLocationCode());
  // A success has to clear both places, or an old failure would remain in the status after good
  // data had arrived.
  if (!what) {
    WithdrawFailure(failure.GetText());
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, name);
    return;
  }
  ::NotifyFailure(failure.GetText());
  SYSTEMTIME now;
  GetSystemTime(&now);
  SharedString text;
  // Numbers are padded with zeros to a fixed width, so month 3 is written as 03.
  text.Format(u"%04d/%02d/%02d %02d:%02d:%02d %s", now.wYear, now.wMonth, now.wDay, now.wHour,
              now.wMinute, now.wSecond, what);
  // Only while the code is listed: a key of a code renamed or removed meanwhile is never made.
  (void)WriteWhileListed(GetLocationCode(), name, [&] {
    if (!RegWriteStringCreateKey(HKEY_CURRENT_USER, key, name, text.GetText()))
      LogMessage(u"%s of %s not saved", name, key);
    // A failed write is only logged; the callback reports true in either case.
    return true;
  });
}

// ---- Maps -----------------------------------------------------------------------------------

int CWeatherFeed::GetMapCount() {
  if (!Owner) return 0;
  CAutoLock lock = Owner->Lock();
  return Owner->GetMapCount();
}

bool CWeatherFeed::GetMapInfo(int index, CTemplateMapInfo* info) {
  if (!Owner || !info) return false;
  // The lock is held while the map is read, since the pointer belongs to the location's own list.
  // The caller gets the values in its own structure.
  CAutoLock lock = Owner->Lock();
  CMapImage* map = Owner->GetMap(index);
  // The index is not checked here; a null map is what tells that there is none.
  if (!map) return false;
  info->autoAdded = map->IsAutoAdded();
  info->enabled = map->m_Enable;
  info->url.Set(map->m_URL.GetText() ? map->m_URL.GetText() : u"");
  return true;
}

namespace {

// The stored maps of the location as a template's image offers see and change them.
class CFeedMapsEdit : public ITemplateMapsEdit {
 public:
  // Both arguments are only borrowed: the view must not outlive the EditStoredMaps call that
  // supplies the maps.
  CFeedMapsEdit(CStoredMapsEdit& maps, CWeatherForecast* owner) : m_Maps(maps), m_Owner(owner) {}

  int GetMapCount() override { return (int)m_Maps.Maps().size(); }

  bool GetMapInfo(int index, CTemplateMapInfo* info) override {
    // The range check comes before the cast to size_t, which would turn a negative index into a
    // huge one.
    if (!info || index < 0 || index >= GetMapCount()) return false;
    const CStoredMap& map = m_Maps.Maps()[(size_t)index];
    info->autoAdded = map.autoAdded;
    info->enabled = map.enabled;
    info->url.Set(map.url.c_str());
    return true;
  }

  bool SetMapURL(int index, LPCWSTR url) override { return m_Maps.SetAddress(index, url); }

  bool AddMap(const CTemplateNewMap& added) override {
    // Made whole in memory first: the map is written once, as the next stored map.
    CMapImage map;
    map.m_URL.Set(added.url.GetText());
    map.SetAutoAdded(added.autoAdded != 0);
    map.m_Animate = added.animate != 0;
    map.m_AnimateTotalImages = added.animateTotalImages;
    map.SetDisplayRadarImage(added.displayRadarImage != 0);
    map.SetRadarCropCenterX(added.radarCropCenterX);
    map.SetRadarCropCenterY(added.radarCropCenterY);
    map.SetCroppedZoom(added.croppedZoom);
    map.m_Enable = added.enable != 0;
    // A map that could not be appended leaves the thumbnail alone, as the set of maps has not
    // changed.
    if (!m_Maps.Append(&map)) return false;
    // The location's thumbnail is made from its enabled maps: it is made again.
    m_Owner->DeleteThumbnail(nullptr);
    return true;
  }

 private:
  CStoredMapsEdit& m_Maps;
  CWeatherForecast* m_Owner;
};

}  // namespace

// Lets a template change the stored maps through the narrow ITemplateMapsEdit interface. The view
// exists only during the callback, so the edit function must not keep a reference to it. Its
// return value is passed on to EditStoredMaps, and without a location it is not called at all.
bool CWeatherFeed::EditMaps(const std::function<bool(ITemplateMapsEdit&)>& edit) {
  if (!Owner) return false;
  return EditStoredMaps(Owner, u"EditMaps", [&](CStoredMapsEdit& maps) {
    CFeedMapsEdit view(maps, Owner);
    return edit(view);
  });
}

// ---- Messages -------------------------------------------------------------------------------

bool CWeatherFeed::SetAlertMsg(int n, LPCWSTR text) {
  // A null text is passed on as an empty one. False also means that there is no location.
  return Owner && Owner->SetAlertMsg(n, text ? text : u"");
}

bool CWeatherFeed::SetUserMsg(int n, LPCWSTR text) {
  return Owner && Owner->SetUserMsg(n, text ? text : u"");
}

void CWeatherFeed::AddNotification(const CTemplateNotification& notification) {
  AddNotificationEvent(notification);
}

int CWeatherFeed::GetExpireCurrentConditionsMinutes() {
  return NVUpdateOptions().GetExpireCurrentConditions();
}

// The leading :: is essential: without it the method would call itself.
void CWeatherFeed::NotifyFailure(LPCWSTR detail) { ::NotifyFailure(detail); }

// ---- Template settings ----------------------------------------------------------------------

void CWeatherFeed::SetForceDailyFromHourly(bool force) {
  if (!Owner) return;
  CAutoLock lock = Owner->Lock();
  Owner->m_ForceDailyFromHourly = force;
}

// Returns a copy made under the lock, so the caller's text stays valid when SetTemplateSetting
// replaces the stored one. An index outside 0 to 5 gives a text that was never set.
SharedString CWeatherFeed::GetTemplateSetting(int which) {
  SharedString copy;
  if (!Owner || which < 0 || which >= 6) return copy;
  CAutoLock lock = Owner->Lock();
  LPCWSTR text = Owner->m_CustomTemplates[which].GetText();
  copy.Set(text ? text : u"");
  return copy;
}

// Common path of the six setters below. The index goes to SetCustomTemplate unchecked, and null
// becomes an empty text.
void CWeatherFeed::SetTemplateSetting(int which, LPCWSTR text) {
  if (!Owner) return;
  CAutoLock lock = Owner->Lock();
  Owner->SetCustomTemplate(which, text ? text : u"");
}

void CWeatherFeed::SetCustomCurrentTemplate(LPCWSTR text) {
  SetTemplateSetting(TEMPLATE_SETTING_CURRENT_FILE, text);
}
void CWeatherFeed::SetCustomCurrentCityCode(LPCWSTR text) {
  SetTemplateSetting(TEMPLATE_SETTING_CURRENT_CODE, text);
}
void CWeatherFeed::SetCustomForecastTemplate(LPCWSTR text) {
  SetTemplateSetting(TEMPLATE_SETTING_FORECAST_FILE, text);
}
void CWeatherFeed::SetCustomForecastCityCode(LPCWSTR text) {
  SetTemplateSetting(TEMPLATE_SETTING_FORECAST_CODE, text);
}
void CWeatherFeed::SetCustomHistoricalTemplate(LPCWSTR text) {
  SetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_FILE, text);
}
void CWeatherFeed::SetCustomHistoricalCityCode(LPCWSTR text) {
  SetTemplateSetting(TEMPLATE_SETTING_HISTORICAL_CODE, text);
}

void CWeatherFeed::LoadCustomTemplates(CSettingsFile* source) {
  if (Owner) Owner->LoadCustomTemplates(source);
}

void CWeatherFeed::SaveCustomTemplates(bool force) {
  if (Owner) Owner->SaveCustomTemplates(force);
}

SharedString CWeatherFeed::GetTemplatePath(LPCWSTR name) { return ::GetTemplatePath(name); }

// The template sources see the location's source values through this interface.
static_assert(TEMPLATE_SOURCE_DEFAULT == WEATHER_SOURCE_DEFAULT_TEMPLATE);

int CWeatherFeed::GetForecastSource() {
  return Owner ? Owner->m_ForecastSource : WEATHER_SOURCE_OFF;
}

int CWeatherFeed::GetHistoricalSource() {
  return Owner ? Owner->m_HistoricalSource : WEATHER_SOURCE_OFF;
}

// DownloadHistoricalWeather asks this after it has dealt with the switched-off source, and fails
// the run for any value not accepted here. A new source value must be added here to be downloaded.
bool CWeatherFeed::HasHistoricalDownloadSource() {
  const int source = GetHistoricalSource();
  return source == 1 || source == 3;
}

// Gives a template run the very flag that stops its kind: SignalStopKind and AbortKindThread set
// the forecast and historical ones. The pointer is to a member, so it is valid only as long as the
// feed; an unknown kind has no flag and gets null.
const CStopFlag* CWeatherFeed::GetStopFlag(int kind) {
  switch (kind) {
    case TEMPLATE_KIND_CURRENT:
      return &CurrentStop;
    case TEMPLATE_KIND_FORECAST:
      return &ForecastStop;
    case TEMPLATE_KIND_HISTORICAL:
      return &HistoricalStop;
    default:
      return nullptr;
  }
}

bool CWeatherFeed::IsUpdaterAborted() { return IsDownloadAborted(); }

// ---- Saving what a template delivered -------------------------------------------------------

void CWeatherFeed::SaveCurrentConditionsTimeStamp() {
  if (Owner) Owner->SaveCurrentConditionsTimeStamp(false);
}

// Without a location there is nothing to save, which counts as success. The first switch selects
// the current conditions, as the third selects the historical list in SaveHistoricalList.
bool CWeatherFeed::SaveCurrentConditions() {
  return !Owner || Owner->SaveWeatherData(true, false, false);
}

bool CWeatherFeed::SaveForecastListAndTimeStamp() {
  if (!Owner) return true;
  // One lock covers both sorting and saving, so no other holder of the lock can add a record
  // between them and have it saved out of order.
  CAutoLock lock = Owner->Lock();
  Owner->m_ForecastList.SortByDate(true);
  return Owner->SaveForecastAndTimeStamp();
}

bool CWeatherFeed::HistoricalHasValidRecord() {
  if (!Owner) return false;
  CAutoLock lock = Owner->Lock();
  return Owner->m_HistoricalList.HasValidRecord();
}

bool CWeatherFeed::SaveHistoricalList() {
  return !Owner || Owner->SaveWeatherData(false, false, true);
}

void CWeatherFeed::SaveHistoricalTimeStamp() {
  if (Owner) Owner->SaveHistoricalTimeStamp(false);
}

// Fills at most max entries of the caller's array and returns how many were filled. 0 means none
// found as well as a failed search.
int CWeatherFeed::FindNearbyStations(CTemplateNearbyStation* stations, int max,
                                     const Deadline& runDeadline) {
  if (!Owner || !stations || max <= 0) return 0;
  std::unique_ptr<CStationRecord[]> found(new CStationRecord[max]);
  // The count below stops at the first empty code, so entries the search leaves unfilled must not
  // hold leftover data.
  for (int i = 0; i < max; ++i) found[i].Reset();
  // A template asks for the stations near its location; the archive, when missing, is fetched
  // within the run, as the template's own pages are.
  if (!FindICAOFromLocation(this, static_cast<float>(Owner->m_Latitude),
                            static_cast<float>(Owner->m_Longitude), found.get(), max,
                            runDeadline))
    return 0;
  int n = 0;
  // With max 5 and three stations found, the fourth record's code is empty and the result is 3.
  for (int i = 0; i < max && found[i].m_Code[0]; ++i, ++n) {
    stations[n].distanceKm = found[i].m_Distance;
    stations[n].secondCode.Set(found[i].m_SecondCode);
  }
  return n;
}

// ---- Records from templates -----------------------------------------------------------------

bool CWeatherFeed::AddDay(CWeatherRecord& record) {
  if (!Owner) return false;
  if (record.Time.wYear == 0) {
    if (record.Time.wMonth > 0) {
      // A monthly average, whatever kind of run delivered it.
      record.Valid = true;
      record.FromList = true;
      CAutoLock lock = Owner->Lock();
      Owner->m_HistoricalList.AddOrMerge(record, nullptr, true);
      // False although the average was stored: true is returned only for records filed under the
      // run's own kind.
      return false;
    }
    LogMessage(u"AddDay - invalid date");
    return false;
  }
  SYSTEMTIME now;
  GetSystemTime(&now);
  // Held to the end of the method, as the stored forecast record found below is used through a
  // pointer into the list.
  CAutoLock lock = Owner->Lock();
  switch (AddDayMode) {
    case TEMPLATE_KIND_CURRENT:
      record.Valid = true;
      record.FromList = false;
      // Current conditions are a single record and not a list, hence a copy in place of a merge.
      Owner->m_CurrentRecord.CopyFrom(record, false);
      return true;
    case TEMPLATE_KIND_FORECAST:
      // Hour 0 marks the records that are completed this way; those of other hours are merged as
      // they came. If a new day has a high of 21 and no low, and the stored one has 19 and 8, the
      // result is 21 and 8.
      if (record.Time.wHour == 0 && (!record.TempHigh.IsValid() || !record.TempLow.IsValid())) {
        // A day without its high or low keeps what the stored record of that day had.
        CWeatherRecord* stored = Owner->m_ForecastList.FindFirstDay(&record.Time);
        // The date is compared again, so that values are taken only from a record of exactly the
        // same day.
        if (stored && stored->Time.wYear == record.Time.wYear &&
            stored->Time.wMonth == record.Time.wMonth && stored->Time.wDay == record.Time.wDay) {
          if (!record.TempHigh.IsValid() && stored->TempHigh.IsValid())
            record.TempHigh.CopyFrom(stored->TempHigh);
          if (!record.TempLow.IsValid() && stored->TempLow.IsValid())
            record.TempLow.CopyFrom(stored->TempLow);
        }
      }
      record.Valid = true;
      record.FromList = true;
      // Unlike the historical merges, this one is given the current time, taken in UTC before the
      // lock.
      Owner->m_ForecastList.AddOrMerge(record, &now, false);
      return true;
    case TEMPLATE_KIND_HISTORICAL:
      record.Valid = true;
      record.FromList = true;
      Owner->m_HistoricalList.AddOrMerge(record, nullptr, true);
      return true;
    // In any other mode a dated record is dropped and logged; monthly averages were already
    // handled above.
    default:
      LogMessage(u"AddDay - does not want any data");
      return false;
  }
}

int CWeatherFeed::GetSkyTextIdForIcon(int icon) { return ::GetSkyTextIdForIcon(icon); }
