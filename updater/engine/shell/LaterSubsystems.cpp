#include "updater/engine/shell/LaterSubsystems.h"

#include "core/log/DebugLog.h"
#include "core/locations/WeatherForecast.h"
#include "updater/sources/TemplateLocation.h"

bool UpdateLocationPositionAndTimezone(CWeatherForecast* /*location*/, bool /*webAllowed*/,
                                       bool* /*updated*/) {
  LogMessage(u"UpdateLocationPositionAndTimezone - not available");
  return false;
}
