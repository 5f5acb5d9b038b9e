/*
 * Runs one location's downloads on background threads: forecast and historical runs share one
 * start and one abort routine, current conditions have a thread of their own, and station reports
 * get a thread per station. A start routine resets the run's state, counts the thread as live,
 * creates it and then stores its handle, which the new thread waits for before it downloads. The
 * template runs receive the feed itself, and the records handed to AddDay go into the owner's data
 * under the owner's lock. Stopping goes in steps: a flag first, termination after a short grace,
 * and in the destructor a wait until the live count is 0.
 */
#include "updater/engine/WeatherFeed.h"

#include <chrono>
#include <new>
#include <vector>

#include "core/signalling/StopFlag.h"
#include "core/signalling/AutoLock.h"
#include "core/log/DebugLog.h"
#include "core/locations/LocationList.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/locations/WeatherForecast.h"
#include "core/weather/WeatherRecord.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "updater/engine/DownloadHandler.h"
#include "updater/engine/DownloadOptions.h"
#include "updater/engine/DownloadRun.h"
#include "updater/engine/LaterSubsystems.h"
#include "updater/engine/UpdaterShell.h"
#include "updater/sources/FeedRunner.h"
#include "updater/sources/SkyTextIds.h"

namespace {

// Stack reservations of the location's threads.
const DWORD kTemplateThreadStack = 983040;  // 960 KiB
const DWORD kStationThreadStack = 524288;   // 512 KiB

// Pacing of the waits.
const DWORD kOwnHandlePoll = 100;
// How often the start loop looks for a free slot once the maximum number of station threads is
// running.
const DWORD kStationSlotPoll = 100;
const DWORD kStationWaitPoll = 250;
const DWORD kCurrentWaitPoll = 200;
// Time a thread gets between its stop flag and TerminateThread, to end by itself and close its own
// handle.
const DWORD kAbortGrace = 200;
// Used up to twice in a row, so stations get at most 800 ms to finish.
const DWORD kStationAbortGrace = 400;
// The current-conditions thread is signalled at its time-out, stopped for good 1 s later, and
// the wait ends at the latest 10 s after the time-out.
const DWORD kCurrentStopAfter = 1000;
const DWORD kCurrentGiveUpAfter = 10000;

// A result of 0 means that nothing has been delivered yet, so a finished run has to leave some
// other number.
const int kResultSuccess = 200;
const int kResultFailed = 400;

// Milliseconds since *start; a tick count that went backwards moves the start to now.
DWORD ElapsedSince(DWORD* start) {
  // The unsigned difference survives the wrap of the tick counter: from 0xFFFFFF00 to 0x00000100
  // gives 0x200, so 512 ms. Read as signed, a start of 5000 and a now of 4990 gives -10, so the
  // start moves to 4990 and the result is 0. Intervals must therefore stay below 2^31 ms, about 24
  // days.
  DWORD now = GetTickCount();
  if (static_cast<LONG>(now - *start) < 0) *start = now;
  return now - *start;
}

}  // namespace

// The station tables of one StartAllMETARThreads. The feed holds them until
// AbortDownloadAllMETARs; each station thread holds them until it ends, so that a thread that
// outlives its abort still finds what it writes into.
struct CMetarTables {
  // Only notes the size; Allocate has to succeed before anything else here is used.
  explicit CMetarTables(int n) : count(n) {}
  bool Allocate() {
    // The nothrow form gives null instead of an exception, so one test after all five is enough,
    // and the unique_ptrs release whatever was obtained. A count of 0 still gives non-null arrays,
    // so a location without stations is not taken for a failure.
    threads.reset(new (std::nothrow) std::atomic<HANDLE>[count]);
    threadIds.reset(new (std::nothrow) std::atomic<DWORD>[count]);
    stationIndex.reset(new (std::nothrow) int[count]);
    results.reset(new (std::nothrow) int[count]);
    handlers.reset(new (std::nothrow) CDownloadHandler[count]);
    if (!threads || !threadIds || !stationIndex || !results || !handlers) return false;
    // A plain new int[] holds indeterminate values, and 0 has a meaning in each table: no handle,
    // no id, no result yet.
    for (int i = 0; i < count; ++i) {
      threads[i].store(nullptr);
      threadIds[i].store(0);
      stationIndex[i] = 0;
      results[i] = 0;
    }
    return true;
  }
  // The station thread writes its result while the waiting thread polls it, so both sides go
  // through atomic_ref and never touch results[i] directly.
  int Result(int i) const { return std::atomic_ref<int>(results[i]).load(); }
  void SetResult(int i, int value) { std::atomic_ref<int>(results[i]).store(value); }

  int count;
  // A non-null entry is an occupied slot. Whoever exchanges it for null, the ending thread or the
  // abort, closes the handle and lowers running, so each happens once per thread.
  std::unique_ptr<std::atomic<HANDLE>[]> threads;
  // Lets a station thread find its own entry, as it is not told its index when it starts.
  std::unique_ptr<std::atomic<DWORD>[]> threadIds;
  std::unique_ptr<int[]> stationIndex;
  // 0 while pending, 200 for success, otherwise the failure code; E_FAIL when the download itself
  // reported failure.
  std::unique_ptr<int[]> results;
  std::unique_ptr<CDownloadHandler[]> handlers;
  // Occupied slots, raised before a thread is created and compared with the maximum before the
  // next one starts.
  LONG running = 0;
};

namespace {

// What a station thread is started with.
struct CMetarStart {
  // Allocated by StartAllMETARThreads and deleted by METARThreadEntry, or by the starter if no
  // thread could be created.
  CWeatherFeed* feed;
  std::shared_ptr<CMetarTables> tables;
};

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

CWeatherFeed::CWeatherFeed(CWeatherForecast* owner)
    : ForecastThread(nullptr),
      ForecastUpdated(false),
      ForecastStartedFlag(nullptr),
      ForecastStop(0),
      ForecastResult(0),
      ForecastAutomatic(true),
      ForecastSucceeded(false),
      ForecastTimeout(60000),
      ForecastStarts(0),
      HistoricalThread(nullptr),
      HistoricalUpdated(false),
      HistoricalStartedFlag(nullptr),
      HistoricalStop(0),
      HistoricalResult(0),
      HistoricalAutomatic(true),
      HistoricalSucceeded(false),
      HistoricalTimeout(60000),
      HistoricalStarts(0),
      CurrentThread(nullptr),
      CurrentResult(0),
      CurrentStop(0),
      LastMetarStatus(0),
      MetarStop(false),
      TemplateReferenceDate(),
      AddDayMode(0),
      Owner(owner),
      m_LiveThreads(0),
      m_ForecastAlive(0),
      m_HistoricalAlive(0),
      m_CurrentAlive(0) {}

// The threads hold a plain pointer to the feed, so none may still be running when the members are
// destroyed.
CWeatherFeed::~CWeatherFeed() { StopAllThreads(); }

// Forecast and historical are both signalled before the first abort sleeps, so that they wind down
// during the same grace period instead of one after the other.
void CWeatherFeed::StopAllThreads() {
  SignalStopForecast();
  SignalStopHistorical();
  AbortDownloadForecastWeatherThread();
  AbortDownloadHistoricalWeatherThread();
  AbortDownloadAllMETARs();
  AbortDownloadCurrentConditionsWeatherThread();
  // A terminated thread only stops at its next blocking call; the location's data must outlive
  // it, so this wait has no time limit (and does not end on the abort flag).
  std::unique_lock<std::mutex> lock(m_LiveLock);
  while (m_LiveThreads > 0) {
    // Wakes after 5 seconds only to log, then waits again. The wait releases m_LiveLock, which
    // ThreadEnded needs in order to count down.
    if (!m_LiveEnded.wait_for(lock, std::chrono::seconds(5), [this] { return m_LiveThreads == 0; })) {
      LogMessage(u"CWeatherFeed for %s - still waiting for %d threads to end", GetLocationCode(),
                 m_LiveThreads);
    }
  }
}

// Called by the starter before CreateThread, so that a thread which has not run yet is already
// counted. If the creation fails, ThreadEnded must undo it. Station threads pass null and count
// only in the total.
void CWeatherFeed::ThreadStarted(std::atomic<int>* kindAlive) {
  std::lock_guard<std::mutex> lock(m_LiveLock);
  ++m_LiveThreads;
  if (kindAlive) kindAlive->fetch_add(1);
}

void CWeatherFeed::ThreadEnded(std::atomic<int>* kindAlive) {
  // The last thing a thread does with the feed: once the count reaches 0 the feed may go.
  std::lock_guard<std::mutex> lock(m_LiveLock);
  if (kindAlive) kindAlive->fetch_sub(1);
  --m_LiveThreads;
  // Notified with the lock still held: the waiting destructor cannot go on and destroy the
  // condition variable while this call is using it.
  m_LiveEnded.notify_all();
}

// A new thread can run before its creator has stored the handle. If it finished first, it would
// find nothing to close, and the handle stored afterwards would make the finished run look busy. A
// stop or an abort ends the wait, with one last look at the field deciding the answer.
bool CWeatherFeed::WaitForOwnHandle(const std::atomic<HANDLE>& field, const volatile BYTE* stop) {
  while (!field.load()) {
    if (IsFlagSet(stop) || IsDownloadAborted()) return field.load() != nullptr;
    Sleep(kOwnHandlePoll);
  }
  return true;
}

void CWeatherFeed::CloseThreadField(std::atomic<HANDLE>& field) {
  // The exchange gives the handle to one caller only, so an abort at the same moment cannot close
  // it a second time.
  HANDLE handle = field.exchange(nullptr);
  if (handle) CloseHandle(handle);
}

// ---- Location accessors ---------------------------------------------------------------------

LPCWSTR CWeatherFeed::GetLocationCode() {
  // Never null, so the result can go straight into a %s of the log calls.
  return Owner && Owner->m_CityCode.GetText() ? Owner->m_CityCode.GetText() : u"";
}

LPCWSTR CWeatherFeed::GetLocationName() {
  return Owner && Owner->m_CityName.GetText() ? Owner->m_CityName.GetText() : u"";
}

float CWeatherFeed::GetTimezone() { return Owner ? Owner->m_Timezone : 0.0f; }

// Without an owner the index is -1, which cannot be mistaken for the first location, 0.
int CWeatherFeed::GetLocationIndex() { return Owner ? Owner->m_Index : -1; }

bool CWeatherFeed::IsHomeLocation() { return Owner && GetHomeCityIndex() == Owner->m_Index; }

DWORD CWeatherFeed::GetOptions() { return Owner ? Owner->m_Options : 0; }

void CWeatherFeed::SetOptionFlags(DWORD bits) {
  if (Owner) Owner->SetOptionFlags(bits, true, true);
}

bool CWeatherFeed::WantsAlerts(int station) { return LocationWantsAlerts(Owner, station); }

void CWeatherFeed::UTCToLocationTime(SYSTEMTIME* time, bool backwards) {
  if (Owner && time) Owner->UTCToLocationTime(time, backwards);
}

// ---- Maps -----------------------------------------------------------------------------------

int CWeatherFeed::GetMapCount() {
  if (!Owner) return 0;
  CAutoLock lock(&Owner->m_Lock);
  return Owner->m_MapCount;
}

bool CWeatherFeed::GetMapInfo(int index, CTemplateMapInfo* info) {
  // The values are copied out under the lock, so the caller never holds a pointer to a map that
  // another thread may change. When the answer is false, info is left as it was.
  if (!Owner || !info) return false;
  CAutoLock lock(&Owner->m_Lock);
  CMapImage* map = Owner->GetMap(index);
  if (!map) return false;
  info->autoAdded = map->m_AutoAdded;
  info->enabled = map->m_Enable;
  info->url.Set(map->m_URL.GetText() ? map->m_URL.GetText() : u"");
  return true;
}

void CWeatherFeed::SetMapURL(int index, LPCWSTR url) {
  if (!Owner) return;
  CAutoLock lock(&Owner->m_Lock);
  if (CMapImage* map = Owner->GetMap(index)) map->SetURL(url);
}

bool CWeatherFeed::AddMap(const CTemplateNewMap& added) {
  if (!Owner) return false;
  // Held until the map is filled in, so that no other holder of the lock sees it half set.
  // Enabling comes last, after the URL, the animation and the crop.
  CAutoLock lock(&Owner->m_Lock);
  CMapImage* map = Owner->AddMap();
  if (!map) return false;
  map->SetURL(added.url.GetText());
  map->m_AutoAdded = added.autoAdded != 0;
  map->SetAnimate(added.animate != 0);
  map->SetAnimateTotalImages(added.animateTotalImages);
  map->m_DisplayRadarImage = added.displayRadarImage != 0;
  map->m_RadarCropCenterX = added.radarCropCenterX;
  map->m_RadarCropCenterY = added.radarCropCenterY;
  map->m_CroppedZoom = added.croppedZoom;
  map->SetEnabled(added.enable != 0);
  return true;
}

void CWeatherFeed::SaveMapsList() {
  if (Owner) Owner->SaveMapsList(false);
}

// ---- Messages -------------------------------------------------------------------------------

bool CWeatherFeed::SetAlertMsg(int n, LPCWSTR text) {
  return Owner && Owner->SetAlertMsg(n, text ? text : u"");
}

bool CWeatherFeed::SetUserMsg(int n, LPCWSTR text) {
  return Owner && Owner->SetUserMsg(n, text ? text : u"");
}

void CWeatherFeed::AddNotification(const CTemplateNotification& notification) {
  AddNotificationEvent(notification);
}

int CWeatherFeed::GetExpireCurrentConditionsMinutes() {
  return g_NVUpdateOptions.GetExpireCurrentConditions();
}

// The leading :: picks the global function; without it the method would call itself without end.
// GetTemplatePath and GetSkyTextIdForIcon need it for the same reason.
void CWeatherFeed::NotifyFailure(LPCWSTR detail) { ::NotifyFailure(detail); }

// ---- Template settings ----------------------------------------------------------------------

void CWeatherFeed::SetForceDailyFromHourly(bool force) {
  if (!Owner) return;
  CAutoLock lock(&Owner->m_Lock);
  Owner->m_ForceDailyFromHourly = force;
}

// Returns a copy made under the lock, as another thread may replace the setting right afterwards.
// Without an owner, or with an index outside 0 to 5, the string comes back with nothing set.
SharedString CWeatherFeed::GetTemplateSetting(int which) {
  SharedString copy;
  if (!Owner || which < 0 || which >= 6) return copy;
  CAutoLock lock(&Owner->m_Lock);
  LPCWSTR text = Owner->m_CustomTemplates[which].GetText();
  copy.Set(text ? text : u"");
  return copy;
}

void CWeatherFeed::SetTemplateSetting(int which, LPCWSTR text) {
  if (!Owner) return;
  CAutoLock lock(&Owner->m_Lock);
  // Null is stored as an empty text, so passing null clears a setting.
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

int CWeatherFeed::GetForecastSource() { return Owner ? Owner->m_ForecastSource : 0; }

int CWeatherFeed::GetHistoricalSource() { return Owner ? Owner->m_HistoricalSource : 0; }

// Of the source numbers only 1 and 3 lead to a historical download. DownloadHistoricalWeather
// handles 0 before it asks, so a 2, for example, ends there as a failure with result 400.
bool CWeatherFeed::HasHistoricalDownloadSource() {
  const int source = GetHistoricalSource();
  return source == 1 || source == 3;
}

// Gives the address and not the value, so that a caller who keeps it also sees a stop signalled
// later. The answer is null for a kind that is none of the three.
const volatile BYTE* CWeatherFeed::GetStopFlag(int kind) {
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

void CWeatherFeed::SaveCurrentConditions() {
  // The three save methods each set one flag of SaveWeatherData: the first for current conditions,
  // the second for the forecast, the third for the historical list.
  if (Owner) Owner->SaveWeatherData(true, false, false);
}

void CWeatherFeed::SaveForecastList() {
  if (!Owner) return;
  // One lock spans sorting and saving, so AddDay cannot slip a record in between and leave the
  // saved list out of order.
  CAutoLock lock(&Owner->m_Lock);
  Owner->m_ForecastList.SortByDate(true);
  Owner->SaveWeatherData(false, true, false);
}

void CWeatherFeed::SaveForecastTimeStamp() {
  if (Owner) Owner->SaveForecastTimeStamp(false);
}

bool CWeatherFeed::HistoricalHasValidRecord() {
  if (!Owner) return false;
  CAutoLock lock(&Owner->m_Lock);
  return Owner->m_HistoricalList.HasValidRecord();
}

void CWeatherFeed::SaveHistoricalList() {
  if (Owner) Owner->SaveWeatherData(false, false, true);
}

void CWeatherFeed::SaveHistoricalTimeStamp() {
  if (Owner) Owner->SaveHistoricalTimeStamp(false);
}

int CWeatherFeed::FindNearbyStations(CTemplateNearbyStation* stations, int max) {
  if (!Owner) return 0;
  return FindICAOFromLocation(Owner->m_Latitude, Owner->m_Longitude, stations, max);
}

// ---- Records from templates -----------------------------------------------------------------

bool CWeatherFeed::AddDay(CWeatherRecord& record) {
  // Stores one record where AddDayMode says. True means that it was taken as data of the running
  // kind; a monthly average is stored too but answers false, so false does not always mean that
  // the record was dropped.
  if (!Owner) return false;
  // Year 0 marks a record without a full date. With month 7 it is the average for July and goes
  // into the historical list; with month 0 as well there is no date at all, and it is logged and
  // dropped.
  if (record.Time.wYear == 0) {
    if (record.Time.wMonth > 0) {
      // A monthly average, whatever kind of run delivered it.
      record.Valid = true;
      record.FromList = true;
      CAutoLock lock(&Owner->m_Lock);
      Owner->m_HistoricalList.AddOrMerge(record, nullptr, true);
      return false;
    }
    LogMessage(u"AddDay - invalid date");
    return false;
  }
  SYSTEMTIME now;
  GetSystemTime(&now);
  CAutoLock lock(&Owner->m_Lock);
  switch (AddDayMode) {
    case TEMPLATE_KIND_CURRENT:
      // Current conditions are a single record that is replaced, not merged, hence FromList is
      // false here and true in the other two cases.
      record.Valid = true;
      record.FromList = false;
      Owner->m_CurrentRecord.CopyFrom(record, false);
      return true;
    case TEMPLATE_KIND_FORECAST:
      // Hour 0 is the test for a whole-day record; records of later hours skip this step. If a new
      // day brings a high of 21 but no low, and the stored day has a low of 9, the record goes on
      // with 21 and 9. Values that the new record does have are never overwritten.
      if (record.Time.wHour == 0 && (!record.TempHigh.IsValid() || !record.TempLow.IsValid())) {
        // A day without its high or low keeps what the stored record of that day had.
        CWeatherRecord* stored = Owner->m_ForecastList.FindFirstDay(&record.Time);
        // The date is compared in full, so that a record of another day cannot lend its
        // temperatures.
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
      Owner->m_ForecastList.AddOrMerge(record, &now, false);
      return true;
    case TEMPLATE_KIND_HISTORICAL:
      record.Valid = true;
      record.FromList = true;
      Owner->m_HistoricalList.AddOrMerge(record, nullptr, true);
      return true;
    // A mode that matches no kind refuses the record, so AddDayMode has to be set before a
    // template delivers.
    default:
      LogMessage(u"AddDay - does not want any data");
      return false;
  }
}

int CWeatherFeed::GetSkyTextIdForIcon(int icon) { return ::GetSkyTextIdForIcon(icon); }

// ---- Forecast and historical threads --------------------------------------------------------

bool CWeatherFeed::StartForecastThread(int timeoutMs, bool automatic, volatile bool* startedFlag) {
  return StartKindThread(false, timeoutMs, automatic, startedFlag);
}

bool CWeatherFeed::StartHistoricalThread(int timeoutMs, bool automatic, volatile bool* startedFlag) {
  return StartKindThread(true, timeoutMs, automatic, startedFlag);
}

// Shared by both kinds. False means that the kind is still busy or that no thread could be
// created; true only that the thread exists, not that anything was downloaded.
bool CWeatherFeed::StartKindThread(bool historical, int timeoutMs, bool automatic,
                                   volatile bool* startedFlag) {
  std::atomic<HANDLE>& field = historical ? HistoricalThread : ForecastThread;
  std::atomic<int>& alive = historical ? m_HistoricalAlive : m_ForecastAlive;
  // A thread that was stopped may still be finishing: two runs of one kind never overlap.
  if (field.load() || alive.load() > 0) return false;
  // All of this is set before CreateThread, because the new thread reads it without a lock.
  // startedFlag is kept as a pointer and used from the thread, so it must stay valid until the run
  // has ended.
  if (historical) {
    HistoricalUpdated = false;
    HistoricalResult = 0;
    HistoricalSucceeded = false;
    FeedHandler.SetStop(false);
    HistoricalAutomatic = automatic;
    HistoricalStartedFlag = startedFlag;
    ++HistoricalStarts;
    SetFlag(&HistoricalStop, false);
    HistoricalTimeout = timeoutMs;
  } else {
    ForecastUpdated = false;
    ForecastResult = 0;
    ForecastSucceeded = false;
    FeedHandler.SetStop(false);
    ForecastAutomatic = automatic;
    ForecastStartedFlag = startedFlag;
    ++ForecastStarts;
    SetFlag(&ForecastStop, false);
    ForecastTimeout = timeoutMs;
  }
  // Counted before the thread exists: a very short run could otherwise reach ThreadEnded before it
  // was ever counted.
  ThreadStarted(&alive);
  // With the reservation flag the size is the address space set aside for the stack, not memory
  // committed at once.
  HANDLE thread = CreateThread(nullptr, kTemplateThreadStack,
                               historical ? HistoricalThreadEntry : ForecastThreadEntry, this,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    ThreadEnded(&alive);
    return false;
  }
  // Releases the new thread from WaitForOwnHandle; until then it does not begin its download.
  field.store(thread);
  return true;
}

DWORD CWeatherFeed::ForecastThreadEntry(LPVOID parameter) {
  CWeatherFeed* feed = static_cast<CWeatherFeed*>(parameter);
  feed->DownloadForecastThread();
  // Must stay the last use of feed, since a destructor waiting in StopAllThreads may go on as soon
  // as the count reaches 0.
  feed->ThreadEnded(&feed->m_ForecastAlive);
  return 0;
}

DWORD CWeatherFeed::HistoricalThreadEntry(LPVOID parameter) {
  CWeatherFeed* feed = static_cast<CWeatherFeed*>(parameter);
  feed->DownloadHistoricalThread();
  feed->ThreadEnded(&feed->m_HistoricalAlive);
  return 0;
}

void CWeatherFeed::DownloadKindThread(bool historical) {
  Sleep(1000);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  std::atomic<HANDLE>& field = historical ? HistoricalThread : ForecastThread;
  // When a stop comes before the handle, the download is skipped, but the field is still closed
  // below.
  if (WaitForOwnHandle(field, historical ? &HistoricalStop : &ForecastStop)) {
    if (historical) {
      HistoricalSucceeded = DownloadHistoricalWeather(HistoricalTimeout, HistoricalAutomatic,
                                                      HistoricalStartedFlag, &HistoricalUpdated,
                                                      &HistoricalResult);
    } else {
      ForecastSucceeded = DownloadForecastWeather(ForecastTimeout, ForecastAutomatic,
                                                  ForecastStartedFlag, &ForecastUpdated,
                                                  &ForecastResult);
    }
  }
  // Comes after the results are written, so whoever sees the empty field finds them final. A new
  // run still has to wait until ThreadEnded has lowered the kind's live count.
  CloseThreadField(field);
  if (historical) {
    LogMessage(u"CWeatherFeed::DownloadHistoricalThread for %s completed", GetLocationCode());
  } else {
    LogMessage(u"CWeatherFeed::DownloadForecastThread for %s completed", GetLocationCode());
  }
}

void CWeatherFeed::SignalStopForecast() { SignalStopKind(false); }
void CWeatherFeed::SignalStopHistorical() { SignalStopKind(true); }

void CWeatherFeed::SignalStopKind(bool historical) {
  // FeedHandler serves forecast and historical alike, so a stop set here reaches a run of the
  // other kind too. It is set before the handles are closed, so that a thread whose transfer
  // breaks off already finds the stop.
  FeedHandler.SetStop(true);
  FeedHandler.CloseInternetHandles();
  SetFlag(historical ? &HistoricalStop : &ForecastStop, true);
}

bool CWeatherFeed::AbortDownloadForecastWeatherThread() { return AbortKindThread(false); }
bool CWeatherFeed::AbortDownloadHistoricalWeatherThread() { return AbortKindThread(true); }

// Sets the flag, waits 200 ms and terminates only what is left. A thread that ended in the
// meantime has emptied the field, and the exchange then yields null. The live counts are not
// touched: ThreadEnded lowers them when the thread really ends, and StartKindThread refuses a new
// run until then.
bool CWeatherFeed::AbortKindThread(bool historical) {
  std::atomic<HANDLE>& field = historical ? HistoricalThread : ForecastThread;
  if (field.load()) {
    if (historical) {
      LogMessage(u"CWeatherFeed::AbortDownloadHistoricalWeatherThread for %s called", GetLocationCode());
    } else {
      LogMessage(u"CWeatherFeed::AbortDownloadForecastWeatherThread for %s called", GetLocationCode());
    }
    SetFlag(historical ? &HistoricalStop : &ForecastStop, true);
    Sleep(kAbortGrace);
    HANDLE thread = field.exchange(nullptr);
    if (thread) {
      TerminateThread(thread, static_cast<DWORD>(-1));
      CloseHandle(thread);
    }
  }
  return true;
}

// ---- Current conditions thread --------------------------------------------------------------

bool CWeatherFeed::StartCurrentConditionsThread() {
  // The handle alone is not enough: after an abort the field is empty while the old thread may
  // still be finishing, and only the live count shows that.
  if (CurrentThread.load() || m_CurrentAlive.load() > 0) return false;
  LogMessage(u"CWeatherFeed::StartCurrentConditionsThread for %s", GetLocationCode());
  SetFlag(&CurrentStop, false);
  CurrentResult = 0;
  // A stop signalled to an earlier run must not refuse this run's pages.
  CurrentHandler.SetStop(false);
  ThreadStarted(&m_CurrentAlive);
  HANDLE thread = CreateThread(nullptr, kTemplateThreadStack, CurrentConditionsThreadEntry, this,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    ThreadEnded(&m_CurrentAlive);
    return false;
  }
  CurrentThread.store(thread);
  return true;
}

DWORD CWeatherFeed::CurrentConditionsThreadEntry(LPVOID parameter) {
  CWeatherFeed* feed = static_cast<CWeatherFeed*>(parameter);
  feed->CurrentConditionsThread();
  feed->ThreadEnded(&feed->m_CurrentAlive);
  return 0;
}

void CWeatherFeed::CurrentConditionsThread() {
  if (WaitForOwnHandle(CurrentThread, &CurrentStop)) {
    bool notify = Owner && Owner->m_CurrentConditionsSource == CC_SOURCE_CHOSEN_OR_OWN;
    DownloadCurrentConditionsUsingTemplate(this, &CurrentHandler, &CurrentResult, notify);
  }
  // CurrentResult is final before the field is emptied, so it can be read once the handle is gone.
  CloseThreadField(CurrentThread);
}

void CWeatherFeed::SignalStopCurrentConditions() {
  // CurrentHandler belongs to this thread alone, so stopping it leaves forecast and historical
  // transfers untouched.
  SetFlag(&CurrentStop, true);
  CurrentHandler.SetStop(true);
  CurrentHandler.CloseInternetHandles();
}

bool CWeatherFeed::AbortDownloadCurrentConditionsWeatherThread() {
  if (CurrentThread.load()) {
    LogMessage(u"CWeatherFeed::AbortDownloadCurrentConditionsWeatherThread for %s called",
               GetLocationCode());
    SignalStopCurrentConditions();
    Sleep(kAbortGrace);
    HANDLE thread = CurrentThread.exchange(nullptr);
    if (thread) {
      TerminateThread(thread, static_cast<DWORD>(-1));
      CloseHandle(thread);
    }
  }
  return true;
}

// ---- Station threads ------------------------------------------------------------------------

bool CWeatherFeed::StartAllMETARThreads(int maximum, unsigned limitMs) {
  // Ends an earlier run and drops its tables. The abort leaves MetarStop set, so the flag may only
  // be cleared after it, or the new threads would give up at once.
  AbortDownloadAllMETARs();
  // DownloadCurrentWeather gives one slot to the template thread, so a limit of 1 arrives here as
  // 0. Raised to 1, it still lets the stations through one by one.
  if (maximum < 1) maximum = 1;
  SetMetarStop(false);
  DWORD start = GetTickCount();
  if (!Owner || IsDownloadAborted()) return false;

  int n = 0;
  {
    CAutoLock lock(&Owner->m_Lock);
    // Read once under the lock; the tables keep this size even if the station list changes during
    // the run.
    n = Owner->GetStationCount();
  }
  std::shared_ptr<CMetarTables> tables(new (std::nothrow) CMetarTables(n));
  if (!tables || !tables->Allocate()) {
    FreeMETARThreadData();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_MetarLock);
    // Must happen before the first thread is created, as each thread compares m_Metar with its own
    // tables to see whether its run is still wanted.
    m_Metar = tables;
  }

  // i moves on only after a station was tried. With 5 stations and a maximum of 2, stations 0 and
  // 1 start, and the loop then sleeps at i = 2 until one of them ends. Stations not reached within
  // limitMs keep result 0, and the method still returns true.
  for (int i = 0; i < n && !IsDownloadAborted() && ElapsedSince(&start) <= limitMs;) {
    if (std::atomic_ref<LONG>(tables->running).load() >= maximum) {
      Sleep(kStationSlotPoll);
      continue;
    }
    // Raised before the thread exists, so that the thread's own decrement can never come first.
    InterlockedIncrement(&tables->running);
    tables->stationIndex[i] = i;
    tables->SetResult(i, 0);
    // Copies the shared pointer, which gives the thread its own hold on the tables. If the
    // allocation fails, the station is treated like one whose thread could not be created.
    CMetarStart* begin = new (std::nothrow) CMetarStart{this, tables};
    HANDLE thread = nullptr;
    DWORD id = 0;
    if (begin) {
      ThreadStarted(nullptr);
      thread = CreateThread(nullptr, kStationThreadStack, METARThreadEntry, begin,
                            STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
      if (!thread) {
        // Without a thread nobody else will delete the start block or lower the live count.
        delete begin;
        ThreadEnded(nullptr);
      }
    }
    if (!thread) {
      // The station keeps result 0: the run counts as not complete.
      InterlockedDecrement(&tables->running);
    } else {
      // The handle before the id: a thread that has found its id also finds its handle.
      tables->threads[i].store(thread);
      tables->threadIds[i].store(id);
    }
    ++i;
  }
  return true;
}

DWORD CWeatherFeed::METARThreadEntry(LPVOID parameter) {
  CMetarStart* begin = static_cast<CMetarStart*>(parameter);
  // Copied out because begin is deleted before the last use of the feed. Deleting it also releases
  // the tables, so they are gone or left to others before ThreadEnded lets the feed go.
  CWeatherFeed* feed = begin->feed;
  DWORD code = feed->DownloadMETARThread(begin->tables);
  delete begin;
  feed->ThreadEnded(nullptr);
  return code;
}

DWORD CWeatherFeed::DownloadMETARThread(const std::shared_ptr<CMetarTables>& tables) {
  Sleep(1000);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  bool current;
  {
    std::lock_guard<std::mutex> lock(m_MetarLock);
    // After its first second the thread checks that its run is still the current one. If an abort
    // dropped the tables or a newer run replaced them, it leaves with -1 and downloads nothing.
    current = m_Metar == tables;
  }
  if (!current) {
    LogMessage(u"CWeatherFeed::DownloadMETARThread for %s stopping early", GetLocationCode());
    return static_cast<DWORD>(-1);
  }
  DWORD self = GetCurrentThreadId();
  int entry = -1;
  // Repeats until the starter has stored this thread's id. Since the handle is stored before the
  // id, the handle is also in place once the entry is found. A stop leaves entry at -1, and the
  // thread ends with -2.
  while (entry < 0 && !IsMetarStopped() && !IsDownloadAborted()) {
    Sleep(kOwnHandlePoll);
    for (int i = 0; i < tables->count; ++i) {
      if (tables->threadIds[i].load() == self) {
        entry = i;
        break;
      }
    }
  }
  if (entry < 0) {
    LogMessage(u"CWeatherFeed::DownloadMETARThread for %s stopping early #2", GetLocationCode());
    return static_cast<DWORD>(-2);
  }

  // Stands in when there is no owner or the station cannot be found, so that the download is
  // always given a record.
  CStationRecord empty;
  CStationRecord* station = nullptr;
  if (Owner) {
    CAutoLock lock(&Owner->m_Lock);
    station = Owner->GetStation(tables->stationIndex[entry]);
  }
  int result = tables->Result(entry);
  bool ok = DownloadMETARForStation(this, &tables->handlers[entry], station ? station : &empty,
                                    &result, &MetarStop, entry);
  // A failed download is stored as E_FAIL and not as 0, because DownloadAllMETARS takes 0 for a
  // station that is still pending.
  tables->SetResult(entry, ok ? result : static_cast<int>(E_FAIL));

  // Null means that an abort has already taken the handle, closed it and lowered running, so
  // neither may be done again here.
  HANDLE thread = tables->threads[entry].exchange(nullptr);
  if (thread) {
    CloseHandle(thread);
    InterlockedDecrement(&tables->running);
  }
  return 0;
}

// Stops the station threads and drops the tables; with no run in progress it only sets MetarStop.
// The answer is true in every case.
bool CWeatherFeed::AbortDownloadAllMETARs() {
  SetMetarStop(true);
  // A reference of its own keeps the tables alive through the waits below, while m_MetarLock is
  // free again for the station threads and the getters.
  std::shared_ptr<CMetarTables> tables;
  {
    std::lock_guard<std::mutex> lock(m_MetarLock);
    tables = m_Metar;
  }
  if (tables) {
    // The station downloads watch MetarStop, which ends a transfer in progress.
    auto running = [&] {
      int count = 0;
      for (int i = 0; i < tables->count; ++i)
        if (tables->threads[i].load()) ++count;
      return count;
    };
    // Waits only while handles are left: not at all when every thread has ended, 400 ms when that
    // is enough, otherwise 800 ms.
    if (running() > 0) {
      Sleep(kStationAbortGrace);
      if (running() > 0) Sleep(kStationAbortGrace);
    }
    for (int i = 0; i < tables->count; ++i) {
      // A thread that finished after the last count has emptied its entry and is passed over.
      HANDLE thread = tables->threads[i].exchange(nullptr);
      if (thread) {
        TerminateThread(thread, static_cast<DWORD>(-1));
        CloseHandle(thread);
        InterlockedDecrement(&tables->running);
      }
    }
    LogMessage(u"AbortDownloadAllMETARs for %s done", GetLocationCode());
  }
  FreeMETARThreadData();
  return true;
}

void CWeatherFeed::FreeMETARThreadData() {
  // Threads still finishing keep their own reference; the tables go with the last of them.
  std::lock_guard<std::mutex> lock(m_MetarLock);
  m_Metar.reset();
}

int CWeatherFeed::GetMetarStationCount() {
  std::lock_guard<std::mutex> lock(m_MetarLock);
  return m_Metar ? m_Metar->count : 0;
}

LONG CWeatherFeed::GetMetarRunning() {
  std::lock_guard<std::mutex> lock(m_MetarLock);
  return m_Metar ? std::atomic_ref<LONG>(m_Metar->running).load() : 0;
}

// An index out of range and a feed without tables both answer 0, the same as a station without a
// result.
int CWeatherFeed::GetMetarResult(int index) {
  std::lock_guard<std::mutex> lock(m_MetarLock);
  return m_Metar && index >= 0 && index < m_Metar->count ? m_Metar->Result(index) : 0;
}

bool CWeatherFeed::MetarThreadExists(int index) {
  std::lock_guard<std::mutex> lock(m_MetarLock);
  return m_Metar && index >= 0 && index < m_Metar->count && m_Metar->threads[index].load();
}

void CWeatherFeed::PostCurrentConditionsAlerts() { ::PostCurrentConditionsAlerts(this); }

// Starts the stations and blocks until all have finished, limitMs has passed or the updater is
// aborted. True means that every station ended with 200; tables with no stations in them count as
// complete too.
bool CWeatherFeed::DownloadAllMETARS(int maximum, unsigned limitMs, bool* any) {
  LogMessage(u"DownloadAllMETARS for %s", GetLocationCode());
  // Taken before the threads are started, so that the time spent waiting for free slots counts
  // against limitMs as well.
  DWORD start = GetTickCount();
  StartAllMETARThreads(maximum, limitMs);
  std::shared_ptr<CMetarTables> tables;
  {
    std::lock_guard<std::mutex> lock(m_MetarLock);
    // Held locally, so the results can still be read whatever happens to the feed's own reference.
    tables = m_Metar;
  }

  bool complete = false;
  DWORD elapsed = ElapsedSince(&start);
  while (elapsed < limitMs && !IsDownloadAborted()) {
    complete = true;
    if (tables) {
      for (int i = 0; i < tables->count; ++i) {
        // A station is finished only when its handle is gone and its result is not 0. One that
        // never got a thread has no handle either, and only the 0 shows that it is missing.
        if (tables->threads[i].load() || tables->Result(i) == 0) {
          complete = false;
          break;
        }
      }
    }
    if (complete) break;
    Sleep(kStationWaitPoll);
    elapsed = ElapsedSince(&start);
  }
  // Without tables (they could not be made) nothing was obtained.
  if (!tables) complete = false;

  LogMessage(u"DownloadAllMETARS - processing results");
  if (tables) {
    for (int i = 0; i < tables->count; ++i) {
      int result = tables->Result(i);
      // The walk ends at the first result other than 200, and only that failure is logged. any is
      // raised but never cleared, so the caller has to set it to false beforehand.
      if (result == kResultSuccess) {
        if (any) *any = true;
        continue;
      }
      SharedString code;
      if (Owner) {
        CAutoLock lock(&Owner->m_Lock);
        CStationRecord* station = Owner->GetStation(i);
        code.Set(station ? station->m_Code : u"");
      }
      // Small numbers are logged in decimal. E_FAIL is negative as an int and becomes 0x80004005
      // when unsigned, far above 1000, so it is logged in hexadecimal, as negative codes are in
      // general.
      if (static_cast<unsigned>(result) <= 1000) {
        LogMessage(u"DownloadAllMETARS for %s - %s failed with %d", GetLocationCode(),
                   code.GetText() ? code.GetText() : u"", result);
      } else {
        LogMessage(u"DownloadAllMETARS for %s - %s failed with 0x%X", GetLocationCode(),
                   code.GetText() ? code.GetText() : u"", static_cast<unsigned>(result));
      }
      complete = false;
      break;
    }
  }

  LONG seconds = static_cast<LONG>(elapsed / 1000);
  if (elapsed > limitMs) {
    if (complete) {
      LogMessage(u"DownloadAllMETARS for %s timed out after %ld seconds - but it did complete",
                 GetLocationCode(), seconds);
    } else {
      LogMessage(u"DownloadAllMETARS for %s timed out after %ld seconds - and did not complete",
                 GetLocationCode(), seconds);
    }
  } else if (!complete) {
    LogMessage(u"DownloadAllMETARS for %s did not complete in %ld seconds", GetLocationCode(),
               seconds);
  }

  // The time stamp is saved whether or not all stations answered. The abort then ends the
  // stragglers and drops the tables before the alerts are posted.
  if (Owner) Owner->SaveCurrentConditionsTimeStamp(false);
  AbortDownloadAllMETARs();
  PostCurrentConditionsAlerts();
  LogMessage(u"DownloadAllMETARS for %s done", GetLocationCode());
  return complete;
}

// ---- Download decisions ---------------------------------------------------------------------

void CWeatherFeed::WriteDownloadResult(int result) {
  if (!Owner) return;
  {
    // The lock covers only the field; the registry is written after it is released, so other
    // threads do not wait for that.
    CAutoLock lock(&Owner->m_Lock);
    Owner->m_DownloadResult = result;
  }
  LPCWSTR key = Owner->GetRegistryKey();
  // The first call is tried on the key as it stands, and only if that fails is the variant used
  // that creates the key.
  if (!RegWriteDword(HKEY_CURRENT_USER, key, u"DownloadResult", static_cast<DWORD>(result))) {
    RegWriteDwordCreateKey(HKEY_CURRENT_USER, key, u"DownloadResult", static_cast<DWORD>(result));
  }
}

bool CWeatherFeed::DownloadForecastWeather(int /*timeoutMs*/, bool automatic,
                                           volatile bool* started, bool* updated, int* result) {
  // Runs on the forecast thread. True means that the forecast was already fresh or has just been
  // downloaded.
  if (!Owner) return false;
  bool ownUpdated = false;
  // A caller may pass null; with a local in its place, the code below can write through updated
  // without testing it.
  if (!updated) updated = &ownUpdated;
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (!IsUpdateNeeded(Owner->GetForecastUpdateState(now), automatic)) {
    LogMessage(u"DownloadForecastWeather for %s - automatic update - does not need updating",
               GetLocationCode());
    // Nothing to do counts as a success, so that the run does not end with its starting result of
    // 0. updated stays as it was.
    if (result) *result = kResultSuccess;
    return true;
  }
  // Comes before any template run, because AddDay fills a missing high or low from the stored
  // record of that day.
  Owner->LoadStoredWeather(nullptr, true);
  // Judged as an automatic update even when the user asked for this run, and left out altogether
  // when the time zone was set by hand.
  if (IsUpdateNeeded(Owner->GetTimezoneUpdateState(now), true) && !Owner->m_ManualTimezone) {
    UpdateLocationPositionAndTimezone(Owner, true, updated);
  }
  if (IsDownloadAborted()) return false;
  LogMessage(u"DownloadForecastWeather for %s - needs to download forecast", GetLocationCode());

  const int source = Owner->m_ForecastSource;
  bool downloaded = false;
  // Shared by both attempts below, so that either one raises the started flag and sends the same
  // broadcasts.
  auto succeeded = [&] {
    downloaded = true;
    SetRunStarted(started);
    BroadcastUpdating(NV_UPDATING_STAGE_FORECAST);
    BroadcastReload(Owner->m_Index);
    *updated = true;
  };
  // Source 3 makes only this attempt, source 2 only the one further down, and source 1 makes this
  // one and falls back on the other if it fails. The last argument is true when no further attempt
  // follows: false here for source 1, true for source 3 and in the second call.
  if (source == 1 || source == 3) {
    if (DownloadForecastUsingTemplate(this, &FeedHandler, result, false, source == 3)) succeeded();
  }
  // An abort returns false even if data has just arrived, and leaves the stored DownloadResult
  // unchanged.
  if (IsDownloadAborted()) return false;
  if ((source == 1 || source == 2) && !downloaded) {
    if (DownloadForecastUsingTemplate(this, &FeedHandler, result, true, true)) succeeded();
  }
  if (IsDownloadAborted()) return false;

  // Only saved data makes the location's result a success; a changed time zone alone does not.
  if (downloaded) {
    LogMessage(u"DownloadForecastWeather for %s - has performed update - updating timestamp",
               GetLocationCode());
    // Needed after a fallback: the first attempt may have left its failure in *result although the
    // second one succeeded.
    if (result) *result = kResultSuccess;
    WriteDownloadResult(kResultSuccess);
    if (IsHomeLocation()) BroadcastHomeLocationForecastUpdated();
  }
  return downloaded;
}

bool CWeatherFeed::DownloadHistoricalWeather(int /*timeoutMs*/, bool automatic,
                                             volatile bool* started, bool* updated, int* result) {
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
  if (source == 0) {
    if (result) *result = kResultSuccess;
    return true;
  }
  if (!HasHistoricalDownloadSource()) {
    LogMessage(u"DownloadHistoricalWeather for %s - unknown historical source %d", GetLocationCode(), source);
    if (result) *result = kResultFailed;
    return false;
  }
  // On failure *result keeps what the template run put there. Unlike the forecast, this method
  // does not write DownloadResult, whatever the outcome.
  if (!DownloadHistoricalUsingTemplate(this, &FeedHandler, result)) return false;
  SetRunStarted(started);
  BroadcastUpdating(NV_UPDATING_STAGE_HISTORICAL);
  BroadcastReload(Owner->m_Index);
  if (updated) *updated = true;
  return true;
}

bool CWeatherFeed::DownloadCurrentWeather(int maxThreads, unsigned timeoutMs, bool automatic,
                                          volatile bool* started, bool* updated, int* result) {
  // Runs on the caller's thread and blocks: the template thread and the stations work side by
  // side, and the better data is chosen once both are done. After a download the return value
  // speaks for the stations alone; a success of the template thread shows only in *result.
  if (!Owner) return false;
  bool ownUpdated = false;
  if (!updated) updated = &ownUpdated;
  DWORD t0 = GetTickCount();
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
    UpdateLocationPositionAndTimezone(Owner, true, updated);
  }

  bool stationsComplete = false;
  if (source != 0) {
    // The template thread's time-out runs from here, so the time spent on the stations is part of
    // it and not added to it.
    DWORD t1 = GetTickCount();
    if (source == CC_SOURCE_FRESHEST || source == CC_SOURCE_CHOSEN_OR_OWN ||
        source == CC_SOURCE_OWN_RECORD) {
      StartCurrentConditionsThread();
    }
    if (Owner->UsesICAOStations()) {
      // Looks for stations when the location has none. The test is repeated below because the
      // search may find nothing.
      if (!Owner->HasStationData(false)) FindAvailableICAOForLocation(Owner);
      if (Owner->HasStationData(false)) {
        // The template thread takes one of the allowed threads: with maxThreads 6 and that thread
        // running, 5 stations may run at once.
        int maximum = CurrentThreadExists() ? maxThreads - 1 : maxThreads;
        if (DownloadAllMETARS(maximum, timeoutMs, nullptr)) {
          SetRunStarted(started);
          BroadcastUpdating(NV_UPDATING_STAGE_CURRENT);
          stationsComplete = true;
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
      // With a time-out of 60000 the thread is left alone up to 60 s, signalled on each pass up to
      // 61 s and aborted after that; past 70 s the loop ends in any case. The largest limit is
      // tested first, since a later time also passes the smaller ones.
      DWORD elapsed = ElapsedSince(&t1);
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
    // Any result other than 0 will do, a failure included: the time stamp records that the
    // template run gave an answer.
    if (CurrentResult != 0) Owner->SaveCurrentConditionsTimeStamp(false);
    // Runs after both kinds of download have ended, even when one of them failed, and the location
    // is reloaded only if the choice reports true.
    if (DetermineTheBestCurrentConditions(this, now)) BroadcastReload(Owner->m_Index);
  }
  if (IsDownloadAborted()) return false;

  // The location's result is a success when something was saved (or nothing was asked for);
  // a failed template run and failed stations leave the stored result as it was.
  bool saved = source == 0 || stationsComplete || CurrentResult == kResultSuccess;
  // If the stations fail but the template thread ended with 200, the location's result is 200
  // while the method returns false. Source 0 asks for nothing and counts as saved too.
  if (saved) {
    if (result) *result = kResultSuccess;
    WriteDownloadResult(kResultSuccess);
    if (stationsComplete && IsHomeLocation()) BroadcastHomeLocationForecastUpdated();
  } else if (result) {
    *result = CurrentResult != 0 ? CurrentResult : kResultFailed;
  }

  // Measured from the start of the method, so loading and time zone work are included. Failed runs
  // are recorded as well; aborted runs and locations already up to date return before this.
  DWORD total = ElapsedSince(&t0);
  g_DownloadOptions.RecordDownloadTime(total, GetLocationCode(), Owner->m_Index);
  return stationsComplete;
}
