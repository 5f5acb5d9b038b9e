// The current-conditions thread of a location, which runs its template.
#include "fetch/locations/WeatherFeed.h"

#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/locations/WeatherFeedPacing.h"
#include "fetch/template/FeedRunner.h"
#include "platform/kernel/kernel.h"

// ---- Current conditions thread --------------------------------------------------------------

bool CWeatherFeed::StartCurrentConditionsThread(const Deadline& runDeadline) {
  // An abort empties the handle field while its thread may still be running, so the count is
  // tested too; otherwise the resets below would change state that thread still uses.
  if (CurrentThread.load() || m_CurrentAlive.load() > 0) return false;
  LogMessage(u"CWeatherFeed::StartCurrentConditionsThread for %s", GetLocationCode());
  CurrentStop.Clear();
  CurrentResult = 0;
  // Set before the launch, because the thread body dereferences it unchecked.
  CurrentRunDeadline = runDeadline;
  // A stop signalled to an earlier run must not refuse this run's pages.
  CurrentHandler.SetStop(false);
  return LaunchTemplateThread(CurrentConditionsThreadEntry, m_CurrentAlive, CurrentThread);
}

DWORD CWeatherFeed::CurrentConditionsThreadEntry(LPVOID parameter) {
  CWeatherFeed* feed = static_cast<CWeatherFeed*>(parameter);
  feed->CurrentConditionsThread();
  // Balances the count taken in LaunchTemplateThread, and comes last because StopAllThreads may
  // return, and the feed go, once it reaches 0.
  feed->ThreadEnded(&feed->m_CurrentAlive);
  return 0;
}

void CWeatherFeed::CurrentConditionsThread() {
  if (WaitForOwnHandle(CurrentThread, &CurrentStop)) {
    bool notify = Owner && Owner->m_CurrentConditionsSource == CC_SOURCE_CHOSEN_OR_OWN;
    DownloadCurrentConditionsUsingTemplate(this, &CurrentHandler, &CurrentResult, notify,
                                           *CurrentRunDeadline);
  }
  CloseThreadField(CurrentThread);
}

// Both stop marks are set before the handles close, so a request broken by the closing finds the
// stop already in place.
void CWeatherFeed::SignalStopCurrentConditions() {
  CurrentStop.Set();
  CurrentHandler.SetStop(true);
  CurrentHandler.CloseInternetHandles();
}

bool CWeatherFeed::AbortDownloadCurrentConditionsWeatherThread() {
  if (CurrentThread.load()) {
    LogMessage(u"CWeatherFeed::AbortDownloadCurrentConditionsWeatherThread for %s called",
               GetLocationCode());
    SignalStopCurrentConditions();
    // Time for the thread to finish and take its own handle; the exchange then yields null and
    // nothing is terminated.
    Sleep(kAbortGrace);
    HANDLE thread = CurrentThread.exchange(nullptr);
    if (thread) {
      TerminateThread(thread, static_cast<DWORD>(-1));
      CloseHandle(thread);
    }
  }
  // Also true when no thread existed.
  return true;
}
