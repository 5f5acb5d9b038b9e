// What the weather library's tests share: a location of the device with its stored weather
// written as the updater writes it, and the time stamps that decide freshness.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "core/weather/WeatherRecord.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace apitest {

inline std::u16string LocationKey(const std::u16string& code) {
  return std::u16string(NV_REGISTRY_KEY) + u"\\" + code;
}

inline std::u16string Stamp(const SYSTEMTIME& t) {
  WCHAR text[64];
  swprintf(text, 64, u"%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  return text;
}

inline SYSTEMTIME UtcPlusMinutes(int minutes) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  t.wMilliseconds = 0;
  AddToSystemTime(&t, 0, 0, 0, 0, minutes, 0);
  return t;
}

// "CityCode<number>" naming a location key with its AutoUpdate, position and time zone.
inline void WriteLocation(int number, const std::u16string& code, int autoUpdate,
                          const char16_t* latitude = u"51.5", const char16_t* longitude = u"0.1",
                          const char16_t* timezone = u"0") {
  WCHAR name[32];
  swprintf(name, 32, u"CityCode%d", number);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, code.c_str()));
  const std::u16string key = LocationKey(code);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AutoUpdate",
                                      autoUpdate > 0 ? u"1" : u"0"));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Latitude", latitude));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Longitude", longitude));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Timezone", timezone));
}

// The current conditions of the location's first station, observed at the time.
inline void WriteStation(const std::u16string& code, const SYSTEMTIME& observed, double celsius,
                         int icon = 30, int conditionText = 0) {
  CWeatherRecord r;
  r.ConditionTextId = conditionText;
  r.Time = observed;
  r.HasTimeOfDay = true;
  r.Temperature.Set(celsius, TEMPERATURE_CELSIUS);
  r.Icon = icon;
  r.WindSpeed.Set(20, SPEED_KMH);
  r.WindDirection = 4;
  r.Valid = true;
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, LocationKey(code).c_str(), u"MD000",
                                      r.FormatCurrentText().c_str()));
}

// Forecast days from today (UTC) on, with low and high temperatures 10 + day and 20 + day, and
// records every three hours from the next hour on for a day, stored in time order as the
// updater stores them.
inline void WriteForecast(const std::u16string& code, int days) {
  struct Entry {
    SYSTEMTIME time;
    bool timed;
    int day;
  };
  std::vector<Entry> entries;
  SYSTEMTIME today = UtcPlusMinutes(0);
  today.wHour = today.wMinute = today.wSecond = 0;
  for (int day = 0; day < days; ++day) {
    Entry e = {today, false, day};
    AddToSystemTime(&e.time, 0, 0, day, 0, 0, 0);
    entries.push_back(e);
  }
  SYSTEMTIME hour = UtcPlusMinutes(0);
  hour.wMinute = hour.wSecond = 0;
  for (int step = 1; step <= 24; step += 3) {
    Entry e = {hour, true, 0};
    AddToSystemTime(&e.time, 0, 0, 0, step, 0, 0);
    entries.push_back(e);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return DiffHours(&a.time, &b.time) < 0; });
  int number = 0;
  for (const Entry& e : entries) {
    CWeatherRecord r;
    r.Time = e.time;
    r.HasTimeOfDay = e.timed;
    if (e.timed) {
      r.Temperature.Set(5, TEMPERATURE_CELSIUS);
      r.Icon = 12;
    } else {
      r.TempLow.Set(10 + e.day, TEMPERATURE_CELSIUS);
      r.TempHigh.Set(20 + e.day, TEMPERATURE_CELSIUS);
      r.Icon = 32;
    }
    r.Valid = true;
    WCHAR name[16];
    swprintf(name, 16, u"WD%03d", number++);
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, LocationKey(code).c_str(), name,
                                        r.FormatListText().c_str()));
  }
}

// The download time stamps of current conditions and forecast, minutesAgo before now (UTC).
inline void WriteStamps(const std::u16string& code, int minutesAgo) {
  const std::u16string stamp = Stamp(UtcPlusMinutes(-minutesAgo));
  for (const char16_t* name : {u"CurrentConditionsDownloadTimeStamp", u"ForecastDownloadTimeStamp"})
    ASSERT_TRUE(
        RegWriteStringCreateKey(HKEY_CURRENT_USER, LocationKey(code).c_str(), name, stamp.c_str()));
}

}  // namespace apitest
