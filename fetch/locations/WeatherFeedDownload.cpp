// The download decisions of a location: whether each kind of data is due, which way it is
// fetched, the location's result and what the other programs are told.
#include "fetch/locations/WeatherFeed.h"

#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "core/time/ElapsedTicks.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/device/ClockSync.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/VersionCheck.h"
#include "fetch/locations/StationChoice.h"
#include "fetch/locations/StationDatabase.h"
#include "fetch/locations/TimeZoneLookup.h"
#include "fetch/locations/UpdateNeed.h"
#include "fetch/locations/WeatherFeedPacing.h"
#include "fetch/notify/ShellNotifications.h"
#include "fetch/template/FeedRunner.h"

// ---- Download decisions ---------------------------------------------------------------------

void CWeatherFeed::WriteDownloadResult(int result) {
  if (!Owner) return;
  {
    CAutoLock lock = Owner->Lock();
    Owner->m_DownloadResult = result;
  }
  LPCWSTR key = Owner->GetRegistryKey();
  // Only while the code is listed: a key of a code renamed or removed meanwhile is never made.
  (void)WriteWhileListed(GetLocationCode(), u"DownloadResult", [&] {
    if (!RegWriteDword(HKEY_CURRENT_USER, key, u"DownloadResult", static_cast<DWORD>(result)) &&
        !RegWriteDwordCreateKey(HKEY_CURRENT_USER, key, u"DownloadResult",
                                static_cast<DWORD>(result)))
      LogMessage(u"DownloadResult of %s not saved", key);
    return true;
  });
}

bool CWeatherFeed::DownloadForecastWeather(int /*timeoutMs*/, bool automatic, CStopFlag* started,
                                           bool* updated, int* result,
                                           const Deadline& runDeadline) {
  if (!Owner) return false;
  bool ownUpdated = false;
  if (!updated) updated = &ownUpdated;
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (!IsUpdateNeeded(Owner->GetForecastUpdateState(now), automatic)) {
    LogMessage(u"DownloadForecastWeather for %s - automatic update - does not need updating",
               GetLocationCode());
    if (result) *result = kResultSuccess;
    return true;
  }
  if (automatic && Owner->FailedRecently(LOCATION_VALUE_FORECAST_FAILURE, now)) {
    LogMessage(u"DownloadForecastWeather for %s - failed recently - waiting before trying again",
               GetLocationCode());
    return false;
  }
  Owner->LoadStoredWeather(nullptr, true);
  if (IsUpdateNeeded(Owner->GetTimezoneUpdateState(now), true) && !Owner->m_ManualTimezone) {
    UpdateLocationPositionAndTimezone(Owner, &runDeadline, updated);
  }
  if (IsDownloadAborted()) return false;
  LogMessage(u"DownloadForecastWeather for %s - needs to download forecast", GetLocationCode());

  const int source = Owner->m_ForecastSource;
  bool downloaded = false;
  auto succeeded = [&] {
    downloaded = true;
    SetFlag(started);
    BroadcastUpdating(NV_UPDATING_STAGE_FORECAST);
    BroadcastReload(Owner->m_Index);
    *updated = true;
  };
  if (source == WEATHER_SOURCE_DEFAULT_TEMPLATE || source == WEATHER_SOURCE_OWN_TEMPLATE) {
    if (DownloadForecastUsingTemplate(this, &FeedHandler, result, false,
                                      source == WEATHER_SOURCE_OWN_TEMPLATE, runDeadline))
      succeeded();
  }
  if (IsDownloadAborted()) return false;
  if ((source == WEATHER_SOURCE_DEFAULT_TEMPLATE || source == WEATHER_SOURCE_DEFAULT_ONCE) &&
      !downloaded) {
    if (DownloadForecastUsingTemplate(this, &FeedHandler, result, true, true, runDeadline))
      succeeded();
  }
  if (IsDownloadAborted()) return false;

  // Only saved data makes the location's result a success; a changed time zone alone does not.
  if (downloaded) {
    LogMessage(u"DownloadForecastWeather for %s - has performed update - updating timestamp",
               GetLocationCode());
    if (result) *result = kResultSuccess;
    WriteDownloadResult(kResultSuccess);
    if (IsHomeLocation()) BroadcastHomeLocationForecastUpdated();
  }
  // A forecast that stored nothing was noted for the run's notification where its failure was
  // kept for the location's status, so that the two name the same downloads.
  return downloaded;
}

bool CWeatherFeed::DownloadHistoricalWeather(int /*timeoutMs*/, bool automatic, CStopFlag* started,
                                             bool* updated, int* result,
                                             const Deadline& runDeadline) {
  if (!Owner) return false;
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (!IsUpdateNeeded(Owner->GetHistoricalUpdateState(now), automatic)) {
    LogMessage(u"DownloadHistoricalWeather for %s - automatic update - does not need updating",
               GetLocationCode());
    if (result) *result = kResultSuccess;
    return true;
  }
  Owner->LoadStoredWeather(nullptr, true);
  if (IsDownloadAborted()) return false;
  LogMessage(u"DownloadHistoricalWeather for %s - needs to download historical data",
             GetLocationCode());
  const int source = Owner->m_HistoricalSource;
  // The thread's result tells the pool the location is done: a result of 0 would have it
  // started again and again until the pool's time limit.
  if (source == WEATHER_SOURCE_OFF) {
    if (result) *result = kResultSuccess;
    return true;
  }
  if (!HasHistoricalDownloadSource()) {
    LogMessage(u"DownloadHistoricalWeather for %s - unknown historical source %d",
               GetLocationCode(), source);
    if (result) *result = kResultFailed;
    return false;
  }
  if (!DownloadHistoricalUsingTemplate(this, &FeedHandler, result, runDeadline)) return false;
  SetFlag(started);
  BroadcastUpdating(NV_UPDATING_STAGE_HISTORICAL);
  BroadcastReload(Owner->m_Index);
  if (updated) *updated = true;
  return true;
}

bool CWeatherFeed::DownloadCurrentWeather(int maxThreads, unsigned timeoutMs, bool automatic,
                                          CStopFlag* started, bool* updated, int* result,
                                          const Deadline& runDeadline) {
  if (!Owner) return false;
  bool ownUpdated = false;
  if (!updated) updated = &ownUpdated;
  CElapsedTicks t0(TickStepBack::RestartCount);
  SYSTEMTIME now;
  GetSystemTime(&now);
  const int source = Owner->m_CurrentConditionsSource;

  if (!IsUpdateNeeded(Owner->GetCurrentConditionsUpdateState(now, false), automatic) &&
      Owner->HasStationData(false)) {
    LogMessage(u"DownloadCurrentWeather for %s - automatic update - does not need updating",
               GetLocationCode());
    return true;
  }
  Owner->LoadStoredWeather(nullptr, true);
  if (IsUpdateNeeded(Owner->GetTimezoneUpdateState(now), true) && !Owner->m_ManualTimezone) {
    UpdateLocationPositionAndTimezone(Owner, &runDeadline, updated);
  }

  bool stationsComplete = false;
  bool stationStored = false;
  if (source != CC_SOURCE_OFF) {
    CElapsedTicks t1(TickStepBack::RestartCount);
    if (source == CC_SOURCE_FRESHEST || source == CC_SOURCE_CHOSEN_OR_OWN ||
        source == CC_SOURCE_OWN_RECORD) {
      StartCurrentConditionsThread(runDeadline);
    }
    if (Owner->UsesICAOStations()) {
      if (!Owner->HasStationData(false)) FindAvailableICAOForLocation(this, runDeadline);
      if (Owner->HasStationData(false)) {
        int maximum = CurrentThreadExists() ? maxThreads - 1 : maxThreads;
        stationsComplete = DownloadAllMETARS(maximum, timeoutMs, &stationStored, runDeadline);
        // One station's report is the location's current conditions: a neighbour that did not
        // answer takes nothing from them.
        if (stationStored) {
          SetFlag(started);
          BroadcastUpdating(NV_UPDATING_STAGE_CURRENT);
          SaveDownloadFailure(TEMPLATE_KIND_CURRENT, nullptr);
        }
        if (IsDownloadAborted()) return false;
      }
    }
    while (CurrentThreadExists()) {
      if (IsDownloadAborted()) {
        // The thread sees the flag too and ends by itself.
        SignalStopCurrentConditions();
        break;
      }
      DWORD elapsed = t1.Elapsed();
      if (elapsed > timeoutMs + kCurrentGiveUpAfter) {
        AbortDownloadCurrentConditionsWeatherThread();
        break;
      }
      if (elapsed > timeoutMs + kCurrentStopAfter) {
        AbortDownloadCurrentConditionsWeatherThread();
      } else if (elapsed > timeoutMs) {
        SignalStopCurrentConditions();
      }
      Sleep(kCurrentWaitPoll);
    }
    // Only a run that stored the conditions dates them: after a failed one the time stamp keeps
    // telling the age of what is shown.
    if (CurrentResult == kResultSuccess) Owner->SaveCurrentConditionsTimeStamp(false);
    // Either source storing its conditions means the location has current conditions: the
    // stations' failure may have been written after the template thread had already stored.
    if (stationStored || CurrentResult == kResultSuccess) SaveDownloadFailure(TEMPLATE_KIND_CURRENT, nullptr);
    if (DetermineTheBestCurrentConditions(this, now)) BroadcastReload(Owner->m_Index);
  }
  if (IsDownloadAborted()) return false;

  // The location's result is a success when something was saved (or nothing was asked for);
  // a failed template run and failed stations leave the stored result as it was. What stored
  // nothing was noted for the run's notification where its failure was kept for the status.
  const bool stored = stationStored || CurrentResult == kResultSuccess;
  if (source == CC_SOURCE_OFF || stored) {
    if (result) *result = kResultSuccess;
    WriteDownloadResult(kResultSuccess);
    if (stationStored && IsHomeLocation()) BroadcastHomeLocationForecastUpdated();
  } else if (result) {
    *result = CurrentResult != 0 ? CurrentResult : kResultFailed;
  }

  DWORD total = t0.Elapsed();
  DownloadOptions().RecordDownloadTime(total, GetLocationCode(), Owner->m_Index);
  return stationsComplete;
}
