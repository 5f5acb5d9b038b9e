// Alert texts of aviation reports. An alert speaks only of a change for the worse against the
// station's stored observation, so that the same stormy report decoded twice does not alert
// twice.
#include "fetch/metar/MetarAlerts.h"

#include "core/base/LanguageLibrary.h"
#include "core/icons/IconCodes.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/UnitSettings.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"

namespace {

constexpr double kStrongWindMph = 32.7;

const CWeatherRecord* StoredObservation(CWeatherForecast* location, int station) {
  return location ? location->GetStationRecord(station) : nullptr;
}

// The category words of wind speeds, by the speeds in knots that they begin above.
const UINT kWindCategoryTexts[] = {33100, 33110, 33111, 33112, 33113, 33114, 33115};
const double kWindCategoryKnots[] = {-1, 33, 63, 72, 85, 99, 120};

int WindCategory(double knots) {
  int category = 0;
  for (int i = 0; i < 7; ++i)
    if (knots > kWindCategoryKnots[i]) category = i;
  return category;
}

double Force(const CSpeedValue& speed) { return speed.IsValid() ? speed.Get(SPEED_BEAUFORT) : 0; }

bool IsStrong(const CSpeedValue& speed) {
  return speed.IsValid() && speed.Get(SPEED_MPH) >= kStrongWindMph;
}

// An alert is read at any hour and may speak of hours ahead, so it names the weather in one
// fixed form, the daytime one, not in the form of the hour it was decoded. Thunder and weather
// take the same words, so the forecast's duplicate test still finds them equal.
SharedString ConditionText(const CWeatherRecord& record) {
  const int code = GetDayNightConditionCode(record.ConditionTextId, true);
  return LoadLanguageString(static_cast<UINT>(32000 + code), u"");
}

// Joins the parts that were made; the class bits follow the kinds of weather they speak of.
void Combine(const SharedString& thunder, const SharedString& wind, const SharedString& weather,
             SharedString& out, int* flags) {
  const bool t = !thunder.IsEmpty(), w = !wind.IsEmpty(), x = !weather.IsEmpty();
  out.Release();
  int bits = 0;
  if (t && w && x) {
    out.Format(u"%s + %s + %s", thunder.GetText(), wind.GetText(), weather.GetText());
    bits = kAlertClassBoth;
  } else if (w && x) {
    out.Format(u"%s + %s", wind.GetText(), weather.GetText());
    bits = kAlertClassBoth;
  } else if (t && w) {
    out.Format(u"%s + %s", thunder.GetText(), wind.GetText());
    bits = kAlertClassWind;
  } else if (t && x) {
    out.Format(u"%s + %s", thunder.GetText(), weather.GetText());
    bits = kAlertClassBoth;
  } else if (w) {
    out.Set(wind);
    bits = kAlertClassWind;
  } else if (x) {
    out.Set(weather);
    bits = kAlertClassWeather;
  } else if (t) {
    out.Set(thunder);
    bits = kAlertClassWind;
  }
  if (flags) *flags = bits;
}

}  // namespace

bool BuildWindAlertText(CWeatherForecast* location, int station, const CWeatherRecord& record,
                        SharedString& out) {
  out.Release();
  const CWeatherRecord* stored = StoredObservation(location, station);
  const bool speedStrong =
      IsStrong(record.WindSpeed) && (!stored || Force(record.WindSpeed) > Force(stored->WindSpeed));
  const bool gustStrong =
      IsStrong(record.WindGust) && (!stored || Force(record.WindGust) > Force(stored->WindGust));
  if (!speedStrong && !gustStrong) return false;

  const int index = WindCategory(record.WindSpeed.Get(SPEED_KNOTS));
  SharedString category = LoadLanguageString(kWindCategoryTexts[index], u"");
  WCHAR speed[64], direction[128], gust[64];
  record.WindSpeed.Format(speed, UnitSettings().m_SpeedUnits, 0, true, 64);
  record.GetWindDirectionText(direction, 128);
  if (IsStrong(record.WindGust)) {
    record.WindGust.Format(gust, UnitSettings().m_SpeedUnits, 0, true, 64);
    SharedString gusting = LoadLanguageString(30079, u"gusting");
    out.Format(u"%s %s %s %s %s", category.GetText(), speed, direction, gusting.GetText(), gust);
  } else {
    out.Format(u"%s %s %s", category.GetText(), speed, direction);
  }
  return true;
}

bool GetThunderAlertText(CWeatherForecast* /*location*/, int /*station*/,
                         const CWeatherRecord& record, SharedString& out) {
  out = ConditionText(record);
  return !out.IsEmpty();
}

bool GetWeatherAlertText(CWeatherForecast* location, int station, const CWeatherRecord& record,
                         int severity, SharedString& out) {
  out.Release();
  const CWeatherRecord* stored = StoredObservation(location, station);
  if (severity <= 0 || (stored && severity <= stored->WeatherSeverity)) return false;
  out = ConditionText(record);
  return !out.IsEmpty();
}

void SetCurrentConditionAlert(BYTE thunder, int severity, const CWeatherRecord& observation,
                              int station, CWeatherForecast* location) {
  if (!location) return;
  if (!thunder && severity == 0) {
    location->SetAlertCurrentMsg(station, u"", 0);
    return;
  }
  SharedString wind, thunderText, weather, text;
  BuildWindAlertText(location, station, observation, wind);
  if (thunder) GetThunderAlertText(location, station, observation, thunderText);
  if (thunderText.IsEmpty()) GetWeatherAlertText(location, station, observation, severity, weather);
  int flags = 0;
  Combine(thunderText, wind, weather, text, &flags);
  location->SetAlertCurrentMsg(station, text.GetText(), flags);
}

void BuildForecastAlertText(BYTE thunder, int severity, const CWeatherRecord& period, int station,
                            CWeatherForecast* location, SharedString& out, LPCWSTR start,
                            LPCWSTR end, int* flags) {
  SharedString wind, thunderText, weather, text;
  BuildWindAlertText(location, station, period, wind);
  if (thunder) GetThunderAlertText(location, station, period, thunderText);
  GetWeatherAlertText(location, station, period, severity, weather);
  if (!thunderText.IsEmpty() && wcscmp(weather.GetText(), thunderText.GetText()) == 0)
    weather.Release();
  Combine(thunderText, wind, weather, text, flags);
  if (start && end && !text.IsEmpty()) {
    out.Format(u"%s - %s\n%s", start, end, text.GetText());
  } else {
    out = text;
  }
}
