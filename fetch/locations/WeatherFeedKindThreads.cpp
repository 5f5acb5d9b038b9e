// The forecast and the historical thread of a location, which share one implementation.
#include "fetch/locations/WeatherFeed.h"

#include "core/log/DebugLog.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/locations/WeatherFeedPacing.h"
#include "platform/kernel/kernel.h"

// ---- Forecast and historical threads --------------------------------------------------------

bool CWeatherFeed::StartForecastThread(int timeoutMs, bool automatic, CStopFlag* startedFlag,
                                       const Deadline& runDeadline) {
  return StartKindThread(false, timeoutMs, automatic, startedFlag, runDeadline);
}

bool CWeatherFeed::StartHistoricalThread(int timeoutMs, bool automatic, CStopFlag* startedFlag,
                                         const Deadline& runDeadline) {
  return StartKindThread(true, timeoutMs, automatic, startedFlag, runDeadline);
}

// Both kinds start here; the flag picks which set of members the run uses. Those members are the
// thread's arguments, because the entry function receives only the feed pointer, so they must all
// be filled in before the launch. False comes back without touching anything when a run of that
// kind still has a handle or is still counted as alive.
bool CWeatherFeed::StartKindThread(bool historical, int timeoutMs, bool automatic,
                                   CStopFlag* startedFlag, const Deadline& runDeadline) {
  std::atomic<HANDLE>& field = historical ? HistoricalThread : ForecastThread;
  std::atomic<int>& alive = historical ? m_HistoricalAlive : m_ForecastAlive;
  // A thread that was stopped may still be finishing: two runs of one kind never overlap.
  if (field.load() || alive.load() > 0) return false;
  if (historical) {
    HistoricalUpdated = false;
    HistoricalResult = 0;
    HistoricalSucceeded = false;
    // SignalStopKind leaves the handler's stop set, so it is cleared before a new run downloads
    // through it.
    FeedHandler.SetStop(false);
    HistoricalAutomatic = automatic;
    HistoricalStartedFlag = startedFlag;
    ++HistoricalStarts;
    HistoricalStop.Clear();
    HistoricalTimeout = timeoutMs;
    // Kept in a member because the thread reads it after this call has returned.
    // DownloadKindThread dereferences it without a check, so no launch may precede this line.
    HistoricalRunDeadline = runDeadline;
  } else {
    ForecastUpdated = false;
    ForecastResult = 0;
    ForecastSucceeded = false;
    FeedHandler.SetStop(false);
    ForecastAutomatic = automatic;
    ForecastStartedFlag = startedFlag;
    ++ForecastStarts;
    ForecastStop.Clear();
    ForecastTimeout = timeoutMs;
    ForecastRunDeadline = runDeadline;
  }
  return LaunchTemplateThread(historical ? HistoricalThreadEntry : ForecastThreadEntry, alive,
                              field);
}

// The feed is not used after ThreadEnded, which therefore has to stay the last call on it.
DWORD CWeatherFeed::ForecastThreadEntry(LPVOID parameter) {
  CWeatherFeed* feed = static_cast<CWeatherFeed*>(parameter);
  feed->DownloadForecastThread();
  feed->ThreadEnded(&feed->m_ForecastAlive);
  return 0;
}

DWORD CWeatherFeed::HistoricalThreadEntry(LPVOID parameter) {
  CWeatherFeed* feed = static_cast<CWeatherFeed*>(parameter);
  feed->DownloadHistoricalThread();
  feed->ThreadEnded(&feed->m_HistoricalAlive);
  return 0;
}

// Body of both kinds of thread. It takes its arguments from the members StartKindThread filled in
// and leaves success, the updated flag and the result code in the members of the same kind.
void CWeatherFeed::DownloadKindThread(bool historical) {
  Sleep(1000);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  std::atomic<HANDLE>& field = historical ? HistoricalThread : ForecastThread;
  if (WaitForOwnHandle(field, historical ? &HistoricalStop : &ForecastStop)) {
    if (historical) {
      HistoricalSucceeded =
          DownloadHistoricalWeather(HistoricalTimeout, HistoricalAutomatic, HistoricalStartedFlag,
                                    &HistoricalUpdated, &HistoricalResult, *HistoricalRunDeadline);
    } else {
      ForecastSucceeded =
          DownloadForecastWeather(ForecastTimeout, ForecastAutomatic, ForecastStartedFlag,
                                  &ForecastUpdated, &ForecastResult, *ForecastRunDeadline);
    }
  }
  // Reached also when the wait for the own handle failed and nothing was downloaded, as a handle
  // left in the field would make StartKindThread refuse the next run.
  CloseThreadField(field);
  if (historical) {
    LogMessage(u"CWeatherFeed::DownloadHistoricalThread for %s completed", GetLocationCode());
  } else {
    LogMessage(u"CWeatherFeed::DownloadForecastThread for %s completed", GetLocationCode());
  }
}

void CWeatherFeed::SignalStopForecast() { SignalStopKind(false); }
void CWeatherFeed::SignalStopHistorical() { SignalStopKind(true); }

// Only asks for the stop: it neither waits for the thread nor clears its handle. AbortKindThread
// is the call that does both.
void CWeatherFeed::SignalStopKind(bool historical) {
  FeedHandler.SetStop(true);
  FeedHandler.CloseInternetHandles();
  (historical ? HistoricalStop : ForecastStop).Set();
}

bool CWeatherFeed::AbortDownloadForecastWeatherThread() { return AbortKindThread(false); }
bool CWeatherFeed::AbortDownloadHistoricalWeatherThread() { return AbortKindThread(true); }

bool CWeatherFeed::AbortKindThread(bool historical) {
  std::atomic<HANDLE>& field = historical ? HistoricalThread : ForecastThread;
  if (field.load()) {
    if (historical) {
      LogMessage(u"CWeatherFeed::AbortDownloadHistoricalWeatherThread for %s called",
                 GetLocationCode());
    } else {
      LogMessage(u"CWeatherFeed::AbortDownloadForecastWeatherThread for %s called",
                 GetLocationCode());
    }
    (historical ? HistoricalStop : ForecastStop).Set();
    Sleep(kAbortGrace);
    // The exchange hands the handle to one taker only. If the thread cleared its field during the
    // grace time, null comes back and there is nothing left to terminate or close.
    HANDLE thread = field.exchange(nullptr);
    if (thread) {
      TerminateThread(thread, static_cast<DWORD>(-1));
      CloseHandle(thread);
    }
  }
  // True also when no thread was there to abort.
  return true;
}
