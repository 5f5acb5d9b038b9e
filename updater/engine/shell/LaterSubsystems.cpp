#include "updater/engine/shell/LaterSubsystems.h"

#include "core/log/DebugLog.h"
#include "core/locations/WeatherForecast.h"
#include "updater/sources/TemplateLocation.h"

bool UpdateLocationPositionAndTimezone(CWeatherForecast* /*location*/, bool /*webAllowed*/,
                                       bool* /*updated*/) {
  LogMessage(u"UpdateLocationPositionAndTimezone - not available");
  return false;
}

void FindAvailableICAOForLocation(CWeatherForecast* /*location*/) {
  LogMessage(u"FindAvailableICAOForLocation - not available");
}

bool DownloadMETARForStation(CWeatherFeed* /*feed*/, CDownloadHandler* /*handler*/,
                             CStationRecord* /*station*/, int* result, CStopFlag* /*stop*/,
                             int /*index*/) {
  LogMessage(u"DownloadMETARForStation - not available");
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

bool LocationWantsAlerts(CWeatherForecast* location, int /*station*/) {
  LogMessage(u"WantsAlerts - not available");
  return location && (location->m_Options & LOCATION_OPTION_ALERT_CLASS_1) != 0;
}

int FindICAOFromLocation(double /*latitude*/, double /*longitude*/,
                         CTemplateNearbyStation* /*stations*/, int /*max*/) {
  LogMessage(u"FindICAOFromLocation - not available");
  return 0;
}
