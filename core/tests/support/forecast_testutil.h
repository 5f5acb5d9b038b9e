// Fixture weather for the Forecast view's tests: a location key with a position, a time zone
// and a forecast of whole days from today and hours from now, written as the updater stores
// them, so the console and the view read it through the ordinary loaders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace forecasttest {

// Conditions that the shipped texts name, with an icon code each.
struct Sky {
  int condition;
  int icon;
};
constexpr Sky kSkies[] = {{24, 32}, {4, 30}, {1, 26}, {3, 28}, {114, 10}, {11, 31}};

inline std::u16string LocationKey(const std::u16string& code) {
  return std::u16string(NV_REGISTRY_KEY u"\\") + code;
}

// Day d of the fixture (d from 0), dated d days after the date given.
inline void FillDay(CWeatherRecord& r, const SYSTEMTIME& date, int d, bool pressure) {
  r.Clear();
  r.Time = date;
  r.Time.wHour = r.Time.wMinute = r.Time.wSecond = r.Time.wMilliseconds = 0;
  AddToSystemTime(&r.Time, 0, 0, d, 0, 0, 0);
  r.HasTimeOfDay = false;
  r.TempHigh.Set(14.0 + d * 2, 0);
  r.TempLow.Set(3.0 + d, 0);
  const Sky sky = kSkies[d % 6];
  r.ConditionTextId = sky.condition;
  r.Icon = sky.icon;
  r.PrecipitationChance = (d * 17) % 100;
  r.Humidity = 40 + d * 6;
  r.WindSpeed.Set(4.0 + d * 5, 1);  // km/h
  r.WindDirection = (d * 3) % 16;
  if (pressure) r.Pressure.Set(101325.0 + d * 120.0, 3);  // pascals
  r.Valid = true;
}

// Hour h of the fixture, h hours after the UTC hour given.
inline void FillHour(CWeatherRecord& r, const SYSTEMTIME& utcHour, int h) {
  r.Clear();
  r.Time = utcHour;
  AddToSystemTime(&r.Time, 0, 0, 0, h, 0, 0);
  r.HasTimeOfDay = true;
  r.Temperature.Set(8.0 + (h % 12), 0);
  const Sky sky = kSkies[h % 6];
  r.ConditionTextId = sky.condition;
  r.Icon = sky.icon;
  r.PrecipitationChance = (h * 7) % 100;
  r.Humidity = 55 + (h % 40);
  r.WindSpeed.Set(6.0 + h, 1);  // km/h
  r.WindDirection = h % 16;
  r.Valid = true;
}

// Writes the location's position, time zone, forecast source and its forecast: days whole days
// from the location's date of today and hours hourly records from the coming hour.
inline void WriteForecast(const std::u16string& code, double latitude, double longitudeWest,
                          float timezoneHours, int days, int hours, bool pressure) {
  const std::u16string key = LocationKey(code);
  WCHAR text[64];
  swprintf(text, 64, u"%lf", latitude);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Latitude", text));
  swprintf(text, 64, u"%lf", longitudeWest);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Longitude", text));
  swprintf(text, 64, u"%f", (double)timezoneHours);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Timezone", text));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"TimeZoneID", u"4"));
  // A zone set by hand: the location's clock is the offset given, whatever the date.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ManualTimezone", u"1"));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ForecastSource", 3));

  SYSTEMTIME utc;
  GetSystemTime(&utc);
  SYSTEMTIME local = utc;
  AddToSystemTime(&local, 0, 0, 0, 0, (int)(timezoneHours * 60.0f), 0);
  SYSTEMTIME hour = utc;
  hour.wMinute = hour.wSecond = hour.wMilliseconds = 0;
  AddToSystemTime(&hour, 0, 0, 0, 1, 0, 0);

  // The updater stores its list sorted by date, and the loader leaves out a record dated far
  // before the one stored ahead of it: days and hours go in date order, each day before its hours.
  // Entries below days are days, the rest hours; records are filled again when written.
  CWeatherRecord record;
  auto fill = [&](int entry) {
    if (entry < days) {
      FillDay(record, local, entry, pressure);
    } else {
      FillHour(record, hour, entry - days);
    }
  };
  std::vector<std::pair<SYSTEMTIME, int>> order;
  for (int entry = 0; entry < days + hours; ++entry) {
    fill(entry);
    order.emplace_back(record.Time, entry);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return DiffDays(&a.first, &b.first) < 0;
  });
  int number = 1;
  for (const auto& [time, entry] : order) {
    fill(entry);
    ASSERT_TRUE(record.SaveListValue(key.c_str(), number++, u"WD"));
  }
}

// The location's own current conditions, observed now, as the updater stores them.
inline void WriteCurrentConditions(const std::u16string& code) {
  const std::u16string key = LocationKey(code);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CurrentConditionsSource", 5));
  CWeatherRecord current;
  GetSystemTime(&current.Time);
  current.HasTimeOfDay = true;
  current.Temperature.Set(17.0, 0);
  current.Humidity = 64;
  current.WindSpeed.Set(14.0, 1);
  current.WindDirection = 10;
  current.ConditionTextId = 4;
  current.Icon = 4;
  current.Valid = true;
  ASSERT_TRUE(current.Save(key.c_str(), WEATHER_RECORD_CURRENT));
}

}  // namespace forecasttest
