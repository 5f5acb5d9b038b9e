#include "updater/engine/run/DownloadRun.h"

#include <atomic>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/maps/CachedImages.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "core/time/ElapsedTicks.h"
#include "core/time/RegistryTimeStamp.h"
#include "core/update/DownloadCounters.h"
#include "core/update/DownloadStop.h"
#include "core/weather/StationRecord.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/device/ClockSync.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/DownloadStatistics.h"
#include "fetch/download/VersionCheck.h"
#include "updater/engine/earthquakes/EarthquakeFeed.h"
#include "fetch/locations/AddLocationCommands.h"
#include "fetch/locations/MetarDownload.h"
#include "fetch/locations/TimeZoneLookup.h"
#include "fetch/locations/UpdateNeed.h"
#include "fetch/locations/UpdaterLocation.h"
#include "fetch/locations/WeatherFeed.h"
#include "updater/engine/maps/MapDownload.h"
#include "fetch/notify/ShellNotifications.h"
#include "fetch/template/FeedRunner.h"
#include "nvtexts/TextNames.h"
#include "updater/engine/run/DownloadRequest.h"

namespace {

// Memory the run wants before its weather phases, and before every further pool thread.
const DWORD kWeatherPhaseMemory = 8388608;   // 8 MiB asked of the shell
const unsigned kPoolThreadMemory = 6291456;  // 6 MiB

// Pacing of the pools: one thread start per second and one pass per second keep the device
// responsive and the servers unhurried.
const DWORD kPoolStartPause = 1000;
const DWORD kPoolPassPause = 1000;
const unsigned kPoolLimitCeiling = 900000;  // 15 minutes

// Location index meaning "every location", and map index meaning "every map".
const int kAllLocations = 99;
const int kAllMaps = 99;
const int kDisplayedMap = 1000;
const int kHomeAllMaps = 99999;

DWORD DownloadTimeout() { return DownloadOptions().m_DownloadTimeout; }

// The pool size: MultiThreadedMaximumThreads when multithreaded downloads are on, else 1.
int MaximumThreads() {
  if (!DownloadOptions().m_MultiThreadedDownloads) return 1;
  return DownloadOptions().m_MaximumDownloadThreads < 1
             ? 1
             : DownloadOptions().m_MaximumDownloadThreads;
}

// A phase's time and the pool's time limit count on over a step backwards of the tick count:
// the limit is never handed back.
CElapsedTicks StartPhase() { return CElapsedTicks(TickStepBack::LowerStart); }

void RecordPhaseTime(DWORD* field, CElapsedTicks& phase) {
  DWORD elapsed = phase.Elapsed();
  EnterCriticalSection(&DownloadOptions().m_Lock);
  *field = elapsed;
  LeaveCriticalSection(&DownloadOptions().m_Lock);
}

// Whether the index names one location of the list that is enabled for updates; 99 never does.
bool NamesEnabledLocation(int index) {
  if (index == kAllLocations || index < 0 || index >= GetLocationCount()) return false;
  return IsLocationEnabled(index, false);
}

bool HasLocationList() { return GetLocationCount() > 0; }

CWeatherFeed* FeedAt(int index) {
  CWeatherForecast* location = GetLocation(index);
  return location ? GetFeed(location) : nullptr;
}

// ---- The thread pools ----

// What differs between the forecast pool and the historical pool.
struct PoolKind {
  bool forecast;
  LPCWSTR startingLine;
  LPCWSTR requeueLine;
  LPCWSTR timeoutLine;
  LPCWSTR completedLine;
  DWORD secondGrace;
};

const PoolKind kForecastPool = {
    true,
    u"DownloadAllForecastWeather multithreaded (%d) download starting",
    u"DownloadAllForecastWeather - %s download failed (%d) - re-queuing",
    u"DownloadAllForecastWeatherMultiThreaded - Timeout after %dms",
    u"DownloadAllForecastWeather multithreaded download completed",
    500,
};

const PoolKind kHistoricalPool = {
    false,
    u"DownloadAllHistoricalWeather Multithreaded (%d) download starting",
    u"DownloadAllHistoricalWeather - %s download failed (%d) - re-queuing",
    u"DownloadAllHistoricalWeather - Timeout after %dms",
    u"DownloadAllHistoricalWeather multithreaded download completed",
    1000,
};

bool ThreadExists(const PoolKind& kind, CWeatherFeed* feed) {
  return kind.forecast ? feed->ForecastThreadExists() : feed->HistoricalThreadExists();
}
int& Result(const PoolKind& kind, CWeatherFeed* feed) {
  return kind.forecast ? feed->ForecastResult : feed->HistoricalResult;
}
int Starts(const PoolKind& kind, CWeatherFeed* feed) {
  return kind.forecast ? feed->ForecastStarts : feed->HistoricalStarts;
}

int CountRunning(const PoolKind& kind, const std::vector<int>& members) {
  int running = 0;
  for (int index : members) {
    CWeatherFeed* feed = FeedAt(index);
    if (feed && ThreadExists(kind, feed)) ++running;
  }
  return running;
}

// Signals the thread of every location enabled for updates; returns how many threads still exist.
int SignalAll(const PoolKind& kind) {
  int existing = 0;
  const int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherFeed* feed = FeedAt(i);
    if (!feed) continue;
    if (kind.forecast)
      feed->SignalStopForecast();
    else
      feed->SignalStopHistorical();
    if (ThreadExists(kind, feed)) ++existing;
  }
  return existing;
}

int CountExisting(const PoolKind& kind) {
  int existing = 0;
  const int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherFeed* feed = FeedAt(i);
    if (feed && ThreadExists(kind, feed)) ++existing;
  }
  return existing;
}

// The pool ends by the earlier of its own time limit and its run's deadline.
void RunPool(const PoolKind& kind, bool automatic, CStopFlag* started, const Deadline& runDeadline) {
  const int maximum = MaximumThreads();
  LogMessage(kind.startingLine, maximum);

  SYSTEMTIME now;
  GetSystemTime(&now);
  // The locations that take part are fixed at the start of the pool.
  std::vector<int> members;
  const int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherForecast* location = GetLocation(i);
    if (!location || !GetFeed(location)) continue;
    int level = kind.forecast ? location->GetForecastUpdateState(now)
                              : location->GetHistoricalUpdateState(now);
    if (IsUpdateNeeded(level, automatic)) members.push_back(i);
  }

  const DWORD timeout = DownloadTimeout();
  unsigned pending = (unsigned)members.size();
  const unsigned limit = ComputePoolTimeLimit(timeout, pending, (unsigned)maximum);
  const Deadline poolDeadline = runDeadline.Within(limit);
  CElapsedTicks start = StartPhase();
  DWORD elapsed = 0;

  while (!IsDownloadAborted() && pending > 0 && !poolDeadline.Passed()) {
    int running = CountRunning(kind, members);

    bool looked = false;
    bool startedOne = false;
    while (running < maximum && !IsDownloadAborted() &&
           (running == 0 || HasFreeMemory(kPoolThreadMemory))) {
      looked = true;
      CWeatherFeed* next = nullptr;
      for (int index : members) {
        CWeatherFeed* feed = FeedAt(index);
        if (!feed || ThreadExists(kind, feed) || Result(kind, feed) != 0) continue;
        if (kind.forecast && Starts(kind, feed) >= 2) continue;
        next = feed;
        break;
      }
      if (!next) break;
      bool ok = kind.forecast
                    ? next->StartForecastThread((int)timeout, automatic, started, runDeadline)
                    : next->StartHistoricalThread((int)timeout, automatic, started, runDeadline);
      // A location whose thread cannot be created would be found again at once.
      if (!ok) break;
      ++running;
      startedOne = true;
      Sleep(kPoolStartPause);
    }

    if (looked && !startedOne) {
      for (int index : members) {
        CWeatherFeed* feed = FeedAt(index);
        if (!feed || ThreadExists(kind, feed)) continue;
        int& result = Result(kind, feed);
        if (result == 0 || result == 200) continue;
        if (!kind.forecast && (Starts(kind, feed) >= 2 || !feed->HasHistoricalDownloadSource()))
          continue;
        CWeatherForecast* location = GetLocation(index);
        LogMessage(kind.requeueLine, location ? location->m_CityCode.GetText() : u"", result);
        result = 0;
        ++running;
      }
    }

    pending = (unsigned)running;
    Sleep(kPoolPassPause);
    elapsed = start.Elapsed();
  }

  int existing = 0;
  if (!IsDownloadAborted()) existing = SignalAll(kind);
  if (poolDeadline.Passed()) LogMessage(kind.timeoutLine, (int)elapsed);
  if (existing > 0) {
    Sleep(500);
    if (CountExisting(kind) > 0) Sleep(kind.secondGrace);
  }
  if (!IsDownloadAborted()) {
    for (int i = 0; i < count && i < GetLocationCount(); ++i) {
      if (!IsLocationEnabled(i, false)) continue;
      CWeatherFeed* feed = FeedAt(i);
      if (!feed) continue;
      if (kind.forecast)
        feed->AbortDownloadForecastWeatherThread();
      else
        feed->AbortDownloadHistoricalWeatherThread();
    }
  }
  LogMessage(kind.completedLine);
}

// ---- One location ----

// One kind of data of one location: the stage is announced before when the run has started
// something, and again when the download brought something.
template <typename Download>
void DownloadOneKind(int stage, DWORD* phaseTime, CStopFlag* started, Download download) {
  CElapsedTicks phase = StartPhase();
  if (IsFlagSet(started)) BroadcastUpdating(stage);
  if (download()) {
    SetFlag(started);
    BroadcastUpdating(stage);
  }
  RecordPhaseTime(phaseTime, phase);
}

void DownloadOneLocation(int index, bool automatic, bool current, bool forecast, bool historical,
                         CStopFlag* started, bool* returnNow, const Deadline& runDeadline) {
  *returnNow = false;
  CWeatherFeed* feed = FeedAt(index);
  if (!feed) return;
  const int timeout = (int)DownloadTimeout();
  bool updated = false;
  int result = 0;

  if (forecast || (automatic && NVUpdateOptions().IsForecastEnabled(true))) {
    DownloadOneKind(
        NV_UPDATING_STAGE_FORECAST, &DownloadOptions().m_ForecastDownloadTime, started, [&] {
          return feed->DownloadForecastWeather(timeout, automatic, started, &updated, &result,
                                               runDeadline);
        });
  }
  if (IsDownloadAborted()) {
    *returnNow = true;
    return;
  }
  if (historical || (automatic && NVUpdateOptions().IsHistoricalEnabled(true))) {
    DownloadOneKind(
        NV_UPDATING_STAGE_HISTORICAL, &DownloadOptions().m_HistoricalDownloadTime, started, [&] {
          return feed->DownloadHistoricalWeather(timeout, automatic, started, &updated, &result,
                                                 runDeadline);
        });
  }
  if (IsDownloadAborted()) {
    *returnNow = true;
    return;
  }
  if (current || (automatic && NVUpdateOptions().IsCurrentConditionsEnabled(true))) {
    DownloadOneKind(NV_UPDATING_STAGE_CURRENT, &DownloadOptions().m_CurrentConditionsDownloadTime,
                    started, [&] {
                      return feed->DownloadCurrentWeather(MaximumThreads(), (unsigned)timeout,
                                                          automatic, started, &updated, &result,
                                                          runDeadline);
                    });
  }
}

// Clears the per-run flags of every station of every location.
void ClearStationRunFlags() {
  CLocationListLock listLock;
  const int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location) continue;
    CAutoLock lock = location->Lock();
    for (int s = 0; s < location->GetStationCount(); ++s) {
      CStationRecord* station = location->GetStation(s);
      if (!station) continue;
      station->m_Decoded = 0;
      station->m_Busy = 0;
      station->m_Failed = 0;
    }
  }
}

// ---- Maps ----

// Below this much room the cache's storage counts as full, as the map processing's warning has it.
const ULONGLONG kFullStorageBytes = 1048576;
// A location's maps that did not come in this run, and since when.
const WCHAR kMapsPartlyFailed[] = u"ImageDownloadPartlyFailed";

// What became of the maps of one location in a run: how many were tried, how many were stored,
// and of those that were not, why: nothing came, or the pictures came and were not kept (on a
// full storage, or otherwise: not a picture, not decoded, not saved).
struct MapsOutcome {
  int tried = 0;
  int stored = 0;
  int nothingCame = 0;
  int storageFull = 0;
  int notKept = 0;
};

bool CacheStorageFull() {
  ULARGE_INTEGER freeForUser = {}, total = {}, totalFree = {};
  return GetDiskFreeSpaceExW(DataPaths().m_CachePath.GetText(), &freeForUser, &total, &totalFree) &&
         freeForUser.QuadPart < kFullStorageBytes;
}

// A map that did not come: why, from what reached the device.
void CountFailedMap(const CMapImage* map, MapsOutcome* outcome) {
  if (map->GetDownloadedLength() <= 0)
    ++outcome->nothingCame;
  else if (CacheStorageFull())
    ++outcome->storageFull;
  else
    ++outcome->notKept;
}

// Why the maps that failed failed, each reason once, in the words the status shows.
SharedString FailedMapsReason(const MapsOutcome& outcome) {
  SharedString why;
  auto add = [&why](int count, LPCWSTR reason) {
    if (count == 0) return;
    if (!why.IsEmpty()) why.Append(u"; ");
    why.Append(reason);
  };
  add(outcome.nothingCame, u"no map image could be downloaded");
  add(outcome.storageFull, u"the map images came but could not be saved: the storage is full");
  add(outcome.notKept, u"the map images came but could not be read or saved");
  return why;
}

// A map that was downloaded (or done earlier in this run) counts for the location and the run.
void CountDownloadedMap(CStopFlag* started, bool* mapsDownloaded, MapsOutcome* outcome) {
  SetFlag(started);
  BroadcastUpdating(NV_UPDATING_STAGE_IMAGES);
  if (mapsDownloaded) *mapsDownloaded = true;
  ++outcome->stored;
}

// One map's download, counted into the location's outcome.
void TryMap(CMapImage* map, bool downloaded, CStopFlag* started, bool* mapsDownloaded, MapsOutcome* outcome) {
  ++outcome->tried;
  if (downloaded)
    CountDownloadedMap(started, mapsDownloaded, outcome);
  else if (!IsDownloadAborted())
    CountFailedMap(map, outcome);
}

void WriteMapsValue(LPCWSTR code, LPCWSTR key, LPCWSTR name, const SharedString* text) {
  (void)WriteWhileListed(code, name, [&] {
    if (!text) {
      (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, name);
      return true;
    }
    if (RegWriteStringCreateKey(HKEY_CURRENT_USER, key, name, text->GetText())) return true;
    LogMessage(u"%s of %s not saved", name, key);
    return false;
  });
}

// The images of a location all came (the failures are forgotten), some did not (how many and
// why are kept beside the maps that came), or none did although some were tried: the failure is
// kept with its time and reason, so that automatic updates wait before they try them again. A
// failure is told in the run's notification either way.
void RecordImagesResult(CWeatherForecast* location, const MapsOutcome& outcome) {
  const LPCWSTR key = location->GetRegistryKey();
  // The run's notification names the maps as the location's status does.
  const SharedString name =
      LocalizedFailureName(kTextMapsFailedFor, u"Maps for %s (%s)", location->m_CityName.GetText(),
                           location->m_CityCode.GetText());
  // The location may have been removed or renamed by another program meanwhile: its key is not
  // made again for the result.
  const LPCWSTR code = location->m_CityCode.GetText();
  const int failed = outcome.nothingCame + outcome.storageFull + outcome.notKept;
  if (outcome.stored > 0 && failed == 0) {
    WithdrawFailure(name.GetText());
    WriteMapsValue(code, key, LOCATION_VALUE_IMAGE_FAILURE, nullptr);
    WriteMapsValue(code, key, kMapsPartlyFailed, nullptr);
    return;
  }
  if (outcome.tried == 0 || failed == 0 || IsDownloadAborted()) return;
  NotifyFailure(name.GetText());
  SYSTEMTIME now;
  GetSystemTime(&now);
  const SharedString why = FailedMapsReason(outcome);
  SharedString text;
  if (outcome.stored > 0) {
    text.Format(u"%04d/%02d/%02d %02d:%02d:%02d %d of %d maps failed: %s", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond, failed, outcome.tried, why.GetText());
    WriteMapsValue(code, key, LOCATION_VALUE_IMAGE_FAILURE, nullptr);
    WriteMapsValue(code, key, kMapsPartlyFailed, &text);
    return;
  }
  text.Format(u"%04d/%02d/%02d %02d:%02d:%02d %s", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond, why.GetText());
  WriteMapsValue(code, key, kMapsPartlyFailed, nullptr);
  WriteMapsValue(code, key, LOCATION_VALUE_IMAGE_FAILURE, &text);
}

// An automatic run leaves alone the maps of a location whose images failed recently, so that a
// server that is down is not asked again at every run; a run the person asked for tries them.
bool WaitsAfterFailedImages(CWeatherForecast* location, bool automatic, const SYSTEMTIME& now) {
  if (!automatic || !location->FailedRecently(LOCATION_VALUE_IMAGE_FAILURE, now)) return false;
  LogMessage(u"DownloadMaps - %s images failed recently - waiting before trying again",
             location->m_CityCode.GetText());
  return true;
}

// The maps of the one location a request names (one map of it, or all): asked for by the
// person, or the home location alone of an automatic run. Their outcome is kept and told as the
// run over every location keeps and tells it.
void DownloadMapsOfOneLocation(int locationIndex, int mapIndex, bool automatic, CStopFlag* started,
                               bool* mapsDownloaded, const Deadline& runDeadline) {
  CWeatherForecast* location = GetLocation(locationIndex);
  if (!location) return;
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (WaitsAfterFailedImages(location, automatic, now)) return;
  SYSTEMTIME local;
  location->GetLocalTime(&local);
  MapsOutcome outcome;
  if (mapIndex != kAllMaps && mapIndex >= 0 && mapIndex < location->GetMapCount()) {
    CMapImage* map = location->GetMap(mapIndex);
    if (map && location->IsMapEnabled(mapIndex))
      TryMap(map, UpdateMapImage(map, local, !automatic, runDeadline), started, mapsDownloaded,
             &outcome);
  } else {
    for (int m = 0; m < location->GetMapCount() && !IsDownloadAborted(); ++m) {
      if (!location->IsMapEnabled(m)) continue;
      CMapImage* map = location->GetMap(m);
      if (!map) continue;
      TryMap(map, UpdateMapImage(map, local, !automatic, runDeadline), started, mapsDownloaded,
             &outcome);
      LastDownloadTimeStamp();
    }
  }
  LastDownloadTimeStamp();
  if (outcome.stored > 0) location->SaveImageDownloadTimeStamp(false);
  RecordImagesResult(location, outcome);
}

void DownloadMapsOfAllLocations(bool automatic, CStopFlag* started, bool* mapsDownloaded,
                                const Deadline& runDeadline) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  const int count = GetLocationCount();
  for (int i = 0; i < count && !IsDownloadAborted(); ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherForecast* location = GetLocation(i);
    if (!location || !IsUpdateNeeded(location->GetImagesUpdateState(now), automatic)) continue;
    if (WaitsAfterFailedImages(location, automatic, now)) continue;
    SYSTEMTIME local;
    location->GetLocalTime(&local);
    MapsOutcome outcome;
    for (int m = 0; m < location->GetMapCount() && !IsDownloadAborted(); ++m) {
      if (!location->IsMapEnabled(m)) continue;
      CMapImage* map = location->GetMap(m);
      if (!map) continue;
      TryMap(map, map->IsDone() || UpdateMapImage(map, local, false, runDeadline), started,
             mapsDownloaded, &outcome);
      LastDownloadTimeStamp();
    }
    if (outcome.stored > 0) location->SaveImageDownloadTimeStamp(false);
    RecordImagesResult(location, outcome);
  }
}

}  // namespace

unsigned ComputePoolTimeLimit(unsigned timeoutMs, unsigned pending, unsigned maximum) {
  if (maximum < 1) maximum = 1;
  // Wide enough that a long time-out times many locations cannot wrap.
  unsigned long long limit = 2ull * timeoutMs * pending / maximum;
  if (limit < timeoutMs) limit = timeoutMs;
  if (limit > kPoolLimitCeiling) limit = kPoolLimitCeiling;
  return (unsigned)limit;
}

void LastDownloadTimeStamp() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (!RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"LastDownloadTimeStamp", now))
    LogMessage(u"WriteLastDownloadTimeStamp - ERROR - not saved");
}

void LogServerStatistics(CDownloadStatistics* statistics) {
  if (statistics) statistics->LogServerStatistics();
}

bool IsThereAnythingToDownloadForAutomaticUpdate(bool logReasons) {
  CNVUpdateOptions& options = NVUpdateOptions();
  if (options.AreUpdatesDisabled(true)) {
    if (logReasons) {
      LogMessage(
          options.IsCurrentConnectionCellular()
              ? u"IsThereAnythingToDownloadForAutomaticUpdate - cellular updates disabled"
              : u"IsThereAnythingToDownloadForAutomaticUpdate - non-cellular updates disabled");
    }
    return false;
  }
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (options.IsHomeLocationOnly(true)) {
    const int home = GetHomeCityIndex();
    CWeatherForecast* location = GetLocation(home);
    if (location && IsLocationEnabled(home, false) && location->NeedsAutomaticUpdate(now))
      return true;
  } else {
    const int count = GetLocationCount();
    for (int i = 0; i < count; ++i) {
      if (!IsLocationEnabled(i, false)) continue;
      CWeatherForecast* location = GetLocation(i);
      if (location && location->NeedsAutomaticUpdate(now)) return true;
    }
  }
  return options.IsEarthquakesEnabled(true) && IsUpdateNeeded(GetEarthquakeUpdateLevel(now), true);
}

void UpdateAllTimeZoneInformation(bool forced, const SYSTEMTIME& now, bool* failed, bool* changed,
                                  const Deadline* webDeadline) {
  if (failed) *failed = false;
  if (changed) *changed = false;
  bool anyChanged = false;
  const int count = GetLocationCount();
  for (int i = 0; i < count && !IsDownloadAborted(); ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherForecast* location = GetLocation(i);
    if (!location || location->m_ManualTimezone) continue;
    if (!forced) {
      const bool noStations = location->GetStationCount() == 0 && location->UsesICAOStations();
      if (!noStations && !IsUpdateNeeded(location->GetTimezoneUpdateState(now), true)) continue;
    }
    bool updated = false;
    if (!UpdateLocationPositionAndTimezone(location, webDeadline, &updated)) {
      if (failed) *failed = true;
    }
    if (updated) anyChanged = true;
  }
  if (changed && anyChanged) {
    *changed = true;
    BroadcastOptionsChanged();
  }
}

void DownloadAllForecastWeatherMultiThreaded(bool automatic, CStopFlag* started,
                                             const Deadline& runDeadline) {
  RunPool(kForecastPool, automatic, started, runDeadline);
}

void DownloadAllHistoricalWeather(bool automatic, CStopFlag* started, const Deadline& runDeadline) {
  RunPool(kHistoricalPool, automatic, started, runDeadline);
}

void DownloadAllCurrentConditions(bool automatic, CStopFlag* started, const Deadline& runDeadline) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  const int count = GetLocationCount();
  const int timeout = (int)DownloadTimeout();
  for (int i = 0; i < count && !IsDownloadAborted(); ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherForecast* location = GetLocation(i);
    CWeatherFeed* feed = location ? GetFeed(location) : nullptr;
    if (!feed) continue;
    if (!IsUpdateNeeded(location->GetCurrentConditionsUpdateState(now, false), automatic) &&
        location->HasStationData(false))
      continue;
    if (IsFlagSet(started)) BroadcastUpdating(NV_UPDATING_STAGE_CURRENT);
    bool updated = false;
    int result = 0;
    if (feed->DownloadCurrentWeather(MaximumThreads(), (unsigned)timeout, automatic, started,
                                     &updated, &result, runDeadline)) {
      SetFlag(started);
      BroadcastUpdating(NV_UPDATING_STAGE_CURRENT);
    }
  }
}

void DownloadWeather(bool automatic, bool current, bool forecast, bool historical,
                     CStopFlag* started, int locationIndex, bool* timeZonesFailed,
                     const Deadline& runDeadline) {
  if (!HasLocationList()) return;
  LogMessage(u"DownloadWeather starting");
  SHCloseApps(kWeatherPhaseMemory);

  const DWORD gps = GPSOptions().m_GPSOptions;
  if ((gps & GPS_OPTION_IN_USE) && (gps & GPS_OPTION_AUTOMATIC_LOCATION))
    AddOrSelectAutomaticGpsLocation(automatic);

  SYSTEMTIME now;
  GetSystemTime(&now);
  ClearStationRunFlags();

  CNVUpdateOptions& options = NVUpdateOptions();
  // With updates disabled on this connection nothing but a request for one named location is
  // served; a request for all locations (99, or an index that names no enabled location) counts
  // as a run over all of them and is skipped like a negative index.
  const bool skip = options.AreUpdatesDisabled(automatic) && !NamesEnabledLocation(locationIndex);
  if (!skip) {
    if (options.IsHomeLocationOnly(automatic)) {
      locationIndex = GetHomeCityIndex();
      LogMessage(u"DownloadWeather only downloading home location");
    }
    StartMetarRun(NamesEnabledLocation(locationIndex) ? locationIndex : -1);
    if (NamesEnabledLocation(locationIndex)) {
      bool returnNow = false;
      DownloadOneLocation(locationIndex, automatic, current, forecast, historical, started,
                          &returnNow, runDeadline);
      if (returnNow) return;
    } else {
      if (IsFlagSet(started)) BroadcastUpdating(NV_UPDATING_STAGE_CLOCK);
      bool changed = false;
      bool localFailed = false;
      bool* failed = timeZonesFailed ? timeZonesFailed : &localFailed;
      UpdateAllTimeZoneInformation(false, now, failed, &changed, &runDeadline);
      if (*failed) LogMessage(u"UpdateAllTimeZoneInformation unsuccessful");
      if (changed) {
        SetFlag(started);
        BroadcastUpdating(NV_UPDATING_STAGE_CLOCK);
      }
      if (IsDownloadAborted()) return;
      if (forecast || (automatic && options.IsForecastEnabled(true))) {
        CElapsedTicks phase = StartPhase();
        DownloadAllForecastWeatherMultiThreaded(automatic, started, runDeadline);
        RecordPhaseTime(&DownloadOptions().m_ForecastDownloadTime, phase);
      }
      if (IsDownloadAborted()) return;
      if (historical || (automatic && options.IsHistoricalEnabled(true))) {
        CElapsedTicks phase = StartPhase();
        DownloadAllHistoricalWeather(automatic, started, runDeadline);
        RecordPhaseTime(&DownloadOptions().m_HistoricalDownloadTime, phase);
      }
      if (IsDownloadAborted()) return;
      if (current || (automatic && options.IsCurrentConditionsEnabled(true))) {
        CElapsedTicks phase = StartPhase();
        DownloadAllCurrentConditions(automatic, started, runDeadline);
        RecordPhaseTime(&DownloadOptions().m_CurrentConditionsDownloadTime, phase);
      }
    }
  }
  if (IsDownloadAborted()) return;
  LastDownloadTimeStamp();
  LogMessage(u"DownloadWeather ending");
}

void DownloadMaps(bool automatic, CStopFlag* started, bool* mapsDownloaded, int locationIndex,
                  int mapIndex, const Deadline& runDeadline) {
  LogMessage(u"DownloadMaps starting");
  CElapsedTicks phase = StartPhase();
  {
    CLocationListLock listLock;
    const int count = GetLocationCount();
    for (int i = 0; i < count; ++i) {
      CWeatherForecast* location = GetLocation(i);
      if (location) location->ClearMapsDoneFlags();
    }
  }
  bool localDownloaded = false;
  if (!mapsDownloaded) mapsDownloaded = &localDownloaded;
  *mapsDownloaded = false;

  CNVUpdateOptions& options = NVUpdateOptions();
  if (HasLocationList() && !(!options.IsImagesEnabled(automatic) && locationIndex < 0)) {
    if (options.IsHomeLocationOnly(automatic)) {
      locationIndex = GetHomeCityIndex();
      mapIndex = kHomeAllMaps;
      LogMessage(u"DownloadMaps only downloading home location");
    } else if (mapIndex == kDisplayedMap && locationIndex >= 0 &&
               locationIndex < GetLocationCount()) {
      CWeatherForecast* location = GetLocation(locationIndex);
      if (location) {
        int displayed = location->GetMapCount();
        for (int m = 0; m < location->GetMapCount(); ++m) {
          CMapImage* map = location->GetMap(m);
          if (map && location->IsMapEnabled(m) && map->GetDisplayRadarImage()) {
            displayed = m;
            break;
          }
        }
        mapIndex = displayed;
      }
    }
    if (NamesEnabledLocation(locationIndex)) {
      DownloadMapsOfOneLocation(locationIndex, mapIndex, automatic, started, mapsDownloaded,
                                runDeadline);
    } else {
      DownloadMapsOfAllLocations(automatic, started, mapsDownloaded, runDeadline);
    }
  }

  if (*mapsDownloaded) BroadcastReloadImages();
  RecordPhaseTime(&DownloadOptions().m_ImageDownloadTime, phase);
  LogMessage(u"DownloadMaps ending");
}

void ClearStoredMaps(LPCWSTR locationCode, int mapIndex) {
  DeleteCachedImages(locationCode, mapIndex);
  // One map of a location leaves its others, which its time still dates.
  if (mapIndex < NV_CACHED_IMAGES_ALL_MAPS && mapIndex >= 0) return;
  const bool oneLocation = locationCode && *locationCode;
  CLocationListLock listLock;
  const int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location || (oneLocation && _wcsicmp(location->m_CityCode.GetText(), locationCode) != 0)) continue;
    // Nothing of the maps is stored any more: no time may date them.
    location->SaveImageDownloadTimeStamp(true);
  }
}

bool DoDownload(const Deadline& runDeadline) {
  g_DownloadStatistics.ResetStatistics();
  LogMessage(u"Skytune::DoDownload::starting");
  // A stop by the person before this run is no longer what a location without weather waits on.
  ForgetDownloadStoppedByPerson();
  SYSTEMTIME now;
  GetSystemTime(&now);

  CNVUpdateOptions& options = NVUpdateOptions();
  const CDownloadRequest& request = g_DownloadRequest;
  CStopFlag started;

  if (options.m_UpdatesCheck) ShowVersionCheckResult(true, runDeadline);
  LastDownloadTimeStamp();

  GetSystemTime(&now);
  const bool quakesWanted =
      request.earthquakes ||
      (request.automatic && IsUpdateNeeded(GetEarthquakeUpdateLevel(now), true));
  if (quakesWanted && options.GetExpireEarthquakes() > 0 && !IsDownloadAborted()) {
    LogMessage(u"Skytune::DoDownload::downloading earthquake data");
    // A failure was told where it happened (log, status, notification, exit).
    if (DownloadEarthquakes(runDeadline)) {
      SetFlag(&started);
      LogMessage(u"DownloadWeather earthquake data downloaded");
    } else {
      LogMessage(u"DownloadWeather earthquake data not downloaded");
    }
  }

  bool timeZonesFailed = false;
  if (request.images || request.forecast || request.historical || request.currentConditions) {
    LogMessage(u"Skytune::DoDownload::Processing Manual download");
    if (request.forecast || request.currentConditions || request.historical) {
      DownloadWeather(request.automatic, request.currentConditions, request.forecast,
                      request.historical, &started, request.locationIndex, &timeZonesFailed,
                      runDeadline);
    }
    if (!IsDownloadAborted() && request.images) {
      bool mapsDownloaded = false;
      DownloadMaps(request.automatic, &started, &mapsDownloaded, request.locationIndex,
                   request.mapIndex, runDeadline);
    }
  } else if (request.automatic && !options.AreUpdatesDisabled(true)) {
    LogMessage(u"Skytune::DoDownload::Processing Automatic download");
    DownloadWeather(true, false, false, false, &started, -1, &timeZonesFailed, runDeadline);
    if (!IsDownloadAborted()) {
      bool mapsDownloaded = false;
      DownloadMaps(true, &started, &mapsDownloaded, -1, kAllMaps, runDeadline);
    }
  }

  // The clock check comes after the weather: time servers that do not answer must not hold up
  // the download (each is given a few seconds; a failure is only logged).
  if (request.clock) {
    if (!IsDownloadAborted()) {
      LogMessage(u"DoDownload::Manual clock update");
      if (!UpdateClockFromServer())
        LogMessage(u"DoDownload::Manual clock update - clock not checked");
      SetFlag(&started);
    }
  } else if (request.automatic && options.IsClockUpdateEnabled(true) && IsClockCheckDue() &&
             !IsDownloadAborted()) {
    LogMessage(u"DoDownload updating system clock");
    if (CheckDeviceClock(true)) {
      LastDownloadTimeStamp();
      BroadcastUpdating(NV_UPDATING_STAGE_CLOCK);
    } else {
      LogMessage(u"DoDownload - system clock not checked");
    }
  }

  BroadcastUpdateFinished();
  LogMessage(u"Skytune::DoDownload::completed");
  FlushDownloadCounters();
  RegFlushKey(HKEY_CURRENT_USER);
  LogServerStatistics(&g_DownloadStatistics);
  return true;
}
