// The locations the benchmarks load, each with a full set of values as the updater and the
// settings program store them, so that loads of 50 to 200 locations are measured on the same
// stores.
#pragma once

#include <string>

#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace nvbench {

inline void Put(const std::u16string& key, LPCWSTR name, LPCWSTR value) {
  // A benchmark of loading: a value that did not land shows as a slower or emptier load.
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), name, value);
}

inline void PutDword(const std::u16string& key, LPCWSTR name, DWORD value) {
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), name, value);
}

inline std::u16string StampText(const SYSTEMTIME& t) {
  WCHAR text[64];
  swprintf(text, 64, u"%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  return text;
}

inline void FillRecord(CWeatherRecord& r, int i) {
  r.Temperature.Set(5.0 + i % 20, TEMPERATURE_CELSIUS);
  r.DewPoint.Set(1.0 + i % 10, TEMPERATURE_CELSIUS);
  r.WindSpeed.Set(10.0 + i % 30, SPEED_KMH);
  r.WindDirection = i % 16;
  r.Pressure.Set(100000.0 + i * 10, PRESSURE_PA);
  r.Humidity = 40 + i % 50;
  r.Icon = i % 40;
  r.ConditionTextId = i % 60;
  r.Valid = true;
}

// One location with a full set of values, its weather dated around now (UTC).
inline void WriteLocation(int index, const SYSTEMTIME& now) {
  WCHAR code[16];
  swprintf(code, 16, u"XB%04d", index);
  WCHAR name[32];
  swprintf(name, 32, u"CityCode%d", index + 1);
  Put(NV_REGISTRY_KEY, name, code);
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;

  WCHAR text[256];
  swprintf(text, 256, u"Bench City %d", index);
  Put(key, u"CityName", text);
  Put(key, u"CityCountry", u"Benchland");
  swprintf(text, 256, u"%lf", -10.0 + index * 0.05);
  Put(key, u"Longitude", text);
  swprintf(text, 256, u"%lf", 40.0 + index * 0.03);
  Put(key, u"Latitude", text);
  Put(key, u"Elevation", u"120.000000");
  Put(key, u"Timezone", u"1.000000");
  Put(key, u"TimeZoneID", u"110");
  Put(key, u"TimeZoneName", u"Central European Time");
  Put(key, u"DayLightSaving", u"1");
  Put(key, u"AutoUpdate", u"1");
  PutDword(key, u"Options", 0x500000);
  PutDword(key, u"CurrentConditionsSource", 1);
  PutDword(key, u"ActiveICAOStation", 1);
  PutDword(key, u"ICAOStations", 4);
  for (int s = 0; s < 4; ++s) {
    WCHAR valueName[32];
    if (s == 0)
      swprintf(valueName, 32, u"ICAOStation");
    else
      swprintf(valueName, 32, u"ICAOStation%d", s);
    swprintf(text, 256, u"XS%02d:     |%f|%f|%f|Station %d of %d", s,
             -10.0 + index * 0.05 + s * 0.1, 40.0 + index * 0.03 - s * 0.1, 50.0 + s, s, index);
    Put(key, valueName, text);
  }

  const std::u16string stamp = StampText(now);
  Put(key, LOCATION_VALUE_CC_TIMESTAMP, stamp.c_str());
  Put(key, LOCATION_VALUE_FORECAST_TIMESTAMP, stamp.c_str());
  Put(key, LOCATION_VALUE_TIMEZONE_TIMESTAMP, stamp.c_str());
  Put(key, LOCATION_VALUE_IMAGE_TIMESTAMP, stamp.c_str());
  Put(key, LOCATION_VALUE_HISTORICAL_TIMESTAMP, stamp.c_str());

  // Observations of the stations and the location's own.
  for (int s = -1; s < 4; ++s) {
    CWeatherRecord r;
    FillRecord(r, index + s);
    r.Time = now;
    AddToSystemTime(&r.Time, 0, 0, 0, 0, -10 * (s + 2), 0);
    r.HasTimeOfDay = true;
    r.SetObservationText(u"XS01 141150Z 24015G28KT 9999 FEW030 SCT045 12/07 Q1013");
    if (s >= 0) r.SetRawReport(u"141100Z 1412/1512 24010KT 9999 SCT030 TEMPO 1418/1422 4000 SHRA");
    r.Save(key.c_str(), s < 0 ? WEATHER_RECORD_CURRENT : s);
  }

  // Ten forecast days and, for the first two, their hours, stored in date order as the
  // updater keeps them (each day before the hours of its date).
  int number = 1;
  SYSTEMTIME day = now;
  day.wHour = day.wMinute = day.wSecond = 0;
  for (int d = 0; d < 10; ++d) {
    CWeatherRecord r;
    FillRecord(r, index + d);
    r.Time = day;
    AddToSystemTime(&r.Time, 0, 0, d, 0, 0, 0);
    r.TempHigh.Set(15.0 + d, TEMPERATURE_CELSIUS);
    r.TempLow.Set(5.0 + d, TEMPERATURE_CELSIUS);
    r.PrecipitationChance = 10 * d;
    r.FromList = true;
    r.SaveListValue(key.c_str(), number++, u"WD");
    for (int h = 0; d < 2 && h < 24; ++h) {
      CWeatherRecord hour;
      FillRecord(hour, index + h);
      hour.Time = r.Time;
      hour.Time.wHour = (WORD)h;
      hour.HasTimeOfDay = true;
      hour.FromList = true;
      hour.SaveListValue(key.c_str(), number++, u"WD");
    }
  }
  // Twelve months of averages.
  for (int m = 1; m <= 12; ++m) {
    CWeatherRecord r;
    r.Time.wMonth = (WORD)m;
    r.TempHigh.Set(5.0 + m, TEMPERATURE_CELSIUS);
    r.TempLow.Set(-2.0 + m, TEMPERATURE_CELSIUS);
    r.RainfallDays = (float)(m % 9);
    r.FromList = true;
    r.Valid = true;
    r.SaveListValue(key.c_str(), m, u"HD");
  }

  // Two maps.
  Put(key, u"NumberOfMaps", u"2");
  Put(key + u"\\Map0", u"RadarImageURL", u"http://radar.example/$YYYY$MM$DD/$HH.gif");
  PutDword(key + u"\\Map0", u"DisplayRadarImage", 1);
  Put(key + u"\\Map1", u"RadarImageURL", u"http://static.die.net/earth/mercator/640.jpg");

  // Alerts and messages.
  Put(key, u"AlertMsg00", u"Severe thunderstorm watch until 21:00");
  Put(key, u"AlertMsg01", u"Flood warning for low-lying areas");
  Put(key, u"UserMsg00", u"Pollen count high");
  Put(key, u"AlertForecastMsg", u"4194304|Gale force winds expected");
  SYSTEMTIME expiry = now;
  AddToSystemTime(&expiry, 0, 0, 1, 0, 0, 0);
  Put(key, u"AlertForecastMsgExpiryUTC", StampText(expiry).c_str());
  Put(key, u"AlertCurrentMsg00", u"4194304|Thunderstorm in the vicinity");
  Put(key, u"AlertCurrentMsg01", u"8388608|Squalls");
}

}  // namespace nvbench
