/*
 * Answers calls for station, alert and notification work with a log line and mostly a fixed
 * failure or empty result, keeping one process-wide flag that limits failure notices.
 */
#include "updater/engine/shell/LaterSubsystems.h"

#include <atomic>

#include "core/log/DebugLog.h"
#include "core/locations/WeatherForecast.h"
#include "updater/sources/TemplateLocation.h"

namespace {

// One failure notification per run.
std::atomic<bool> g_FailureNotified{false};

}  // namespace

void FindAvailableICAOForLocation(CWeatherForecast* /*location*/) {
  LogMessage(u"FindAvailableICAOForLocation - not available");
}

bool DownloadMETARForStation(CWeatherFeed* /*feed*/, CDownloadHandler* /*handler*/,
                             CStationRecord* /*station*/, int* result, CStopFlag* /*stop*/,
                             int /*index*/) {
  LogMessage(u"DownloadMETARForStation - not available");
  // Callers that read the code instead of the return value see a failure too; a null result is
  // skipped.
  if (result) *result = static_cast<int>(E_FAIL);
  return false;
}

bool DetermineTheBestCurrentConditions(CWeatherFeed* /*feed*/, const SYSTEMTIME& /*now*/) {
  LogMessage(u"DetermineTheBestCurrentConditions - not available");
  return false;
}

void PostCurrentConditionsAlerts(CWeatherFeed* /*feed*/) {
  LogMessage(u"PostCurrentConditionsAlerts - not available");
}

void NotifyFailure(LPCWSTR detail) {
  // Setting and testing in one step lets just one of several threads failing together reach the
  // log.
  if (g_FailureNotified.exchange(true)) return;
  LogMessage(u"NotifyFailure - not available: %s", detail ? detail : u"");
}

// Until this runs, every NotifyFailure after the first stays silent.
void ResetFailureNotification() { g_FailureNotified.store(false); }

bool LocationWantsAlerts(CWeatherForecast* location, int /*station*/) {
  LogMessage(u"WantsAlerts - not available");
  // Unlike its neighbours this reads the location's stored option; a null location wants none.
  return location && (location->m_Options & LOCATION_OPTION_ALERT_CLASS_1) != 0;
}

int FindICAOFromLocation(double /*latitude*/, double /*longitude*/,
                         CTemplateNearbyStation* /*stations*/, int /*max*/) {
  LogMessage(u"FindICAOFromLocation - not available");
  // Zero found: the stations array is left unwritten.
  return 0;
}

void AddNotificationEvent(const CTemplateNotification& /*notification*/) {
  LogMessage(u"AddEvent - not available");
}
