#include "updater/engine/shell/LaterSubsystems.h"

#include <atomic>

#include "core/log/DebugLog.h"
#include "core/locations/WeatherForecast.h"
#include "updater/sources/TemplateLocation.h"

namespace {

// One failure notification per run.
std::atomic<bool> g_FailureNotified{false};

}  // namespace

bool UpdateLocationPositionAndTimezone(CWeatherForecast* /*location*/, bool /*webAllowed*/,
                                       bool* /*updated*/) {
  LogMessage(u"UpdateLocationPositionAndTimezone - not available");
  return false;
}

void NotifyFailure(LPCWSTR detail) {
  if (g_FailureNotified.exchange(true)) return;
  LogMessage(u"NotifyFailure - not available: %s", detail ? detail : u"");
}

void ResetFailureNotification() { g_FailureNotified.store(false); }

void AddNotificationEvent(const CTemplateNotification& /*notification*/) {
  LogMessage(u"AddEvent - not available");
}
