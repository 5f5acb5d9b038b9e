// Where the shipped position templates replace the sources a location would otherwise use (see
// PositionTemplates.h for the rules).
#include "core/locations/PositionTemplates.h"

#include <cmath>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/Verify.h"

namespace {

// Indexes of the location's custom template texts.
enum {
  kCurrentFile = 0,
  kCurrentCode = 1,
  kForecastFile = 2,
  kForecastCode = 3,
  kHistoryFile = 4,
  kHistoryCode = 5,
};

SharedString ShippedTemplatePath(LPCWSTR name) {
  SharedString install = DataPaths().m_InstallPath;
  if (install.IsEmpty()) install.Set(NV_DEFAULT_INSTALL_PATH);
  SharedString path;
  path.Format(u"%s\\%s\\%s", install.GetText(), u"templates", name);
  return path;
}

bool UsesDefaultTemplate(int source) {
  return source == WEATHER_SOURCE_DEFAULT_TEMPLATE || source == WEATHER_SOURCE_DEFAULT_ONCE;
}

// A current-conditions source that runs the location's own template, whose file this
// installation does not have.
bool CurrentTemplateMissing(CWeatherForecast* location) {
  const int source = location->m_CurrentConditionsSource;
  if (source != CC_SOURCE_CHOSEN_OR_OWN && source != CC_SOURCE_OWN_RECORD) return false;
  const SharedString& file = location->m_CustomTemplates[kCurrentFile];
  return file.IsEmpty() || GetTemplatePath(file.GetText()).IsEmpty();
}

}  // namespace

SharedString FormatPositionCode(double latitude, double longitudeWest) {
  SharedString code;
  if (!std::isfinite(latitude) || !std::isfinite(longitudeWest) || std::fabs(latitude) > 90.0 ||
      std::fabs(longitudeWest) > 180.0)
    return code;
  // "-0.0000" would read as a position of its own to a person; the service takes both alike.
  double east = -longitudeWest;
  if (std::fabs(east) < 0.00005) east = 0.0;
  double north = std::fabs(latitude) < 0.00005 ? 0.0 : latitude;
  code.Format(u"latitude=%.4f&longitude=%.4f", north, east);
  return code;
}

bool UsePositionTemplates(CWeatherForecast* location) {
  NV_VERIFY(location != nullptr);
  const SharedString code = FormatPositionCode(location->m_Latitude, location->m_Longitude);
  if (code.IsEmpty()) {
    LogMessage(u"UsePositionTemplates - %s has no position", location->m_CityCode.GetText());
    return false;
  }
  if (UsesDefaultTemplate(location->m_ForecastSource)) {
    location->m_ForecastSource = WEATHER_SOURCE_OWN_TEMPLATE;
    location->SetCustomTemplate(kForecastFile, ShippedTemplatePath(POSITION_TEMPLATE_FORECAST));
    location->SetCustomTemplate(kForecastCode, code);
  }
  if (location->m_HistoricalSource == WEATHER_SOURCE_DEFAULT_TEMPLATE) {
    location->m_HistoricalSource = WEATHER_SOURCE_OWN_TEMPLATE;
    location->SetCustomTemplate(kHistoryFile, ShippedTemplatePath(POSITION_TEMPLATE_HISTORY));
    location->SetCustomTemplate(kHistoryCode, code);
  }
  if (CurrentTemplateMissing(location)) {
    location->m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
    location->SetCustomTemplate(kCurrentFile, ShippedTemplatePath(POSITION_TEMPLATE_CURRENT));
    location->SetCustomTemplate(kCurrentCode, code);
  }
  return true;
}
