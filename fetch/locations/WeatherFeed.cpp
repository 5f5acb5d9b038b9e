// A location's download feed: construction, the count of the threads it started and the
// end of every thread before the feed goes.
#include "fetch/locations/WeatherFeed.h"

#include <chrono>

#include "core/log/DebugLog.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/locations/WeatherFeedPacing.h"
#include "platform/kernel/kernel.h"

// ---- Construction ---------------------------------------------------------------------------

CWeatherFeed::CWeatherFeed(CWeatherForecast* owner)
    : ForecastThread(nullptr),
      ForecastUpdated(false),
      ForecastStartedFlag(nullptr),
      ForecastResult(0),
      ForecastAutomatic(true),
      ForecastSucceeded(false),
      ForecastTimeout(60000),
      ForecastStarts(0),
      HistoricalThread(nullptr),
      HistoricalUpdated(false),
      HistoricalStartedFlag(nullptr),
      HistoricalResult(0),
      HistoricalAutomatic(true),
      HistoricalSucceeded(false),
      HistoricalTimeout(60000),
      HistoricalStarts(0),
      CurrentThread(nullptr),
      CurrentResult(0),
      LastMetarStatus(0),
      TemplateReferenceDate(),
      AddDayMode(0),
      Owner(owner),
      m_LiveThreads(0),
      m_ForecastAlive(0),
      m_HistoricalAlive(0),
      m_CurrentAlive(0) {}

CWeatherFeed::~CWeatherFeed() { StopAllThreads(); }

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
    if (!m_LiveEnded.wait_for(lock, std::chrono::seconds(5),
                              [this] { return m_LiveThreads == 0; })) {
      LogMessage(u"CWeatherFeed for %s - still waiting for %d threads to end", GetLocationCode(),
                 m_LiveThreads);
    }
  }
}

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
  m_LiveEnded.notify_all();
}

bool CWeatherFeed::LaunchTemplateThread(DWORD (*entry)(LPVOID), std::atomic<int>& alive,
                                        std::atomic<HANDLE>& field) {
  ThreadStarted(&alive);
  HANDLE thread = CreateThread(nullptr, kTemplateThreadStack, entry, this,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    ThreadEnded(&alive);
    return false;
  }
  field.store(thread);
  return true;
}

bool CWeatherFeed::WaitForOwnHandle(const std::atomic<HANDLE>& field, const CStopFlag* stop) {
  while (!field.load()) {
    if (IsFlagSet(stop) || IsDownloadAborted()) return field.load() != nullptr;
    Sleep(kOwnHandlePoll);
  }
  return true;
}

void CWeatherFeed::CloseThreadField(std::atomic<HANDLE>& field) {
  HANDLE handle = field.exchange(nullptr);
  if (handle) CloseHandle(handle);
}
