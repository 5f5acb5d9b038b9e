// Shared by the skin painting, object and golden tests: skins written into the test's own
// device, locations with weather records made in memory for a fixed clock, and a DIB to paint
// into and look at.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/registry/Registry.h"
#include "core/locations/WeatherForecast.h"
#include "core/tests/support/fonts_testutil.h"
#include "core/tests/support/time_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "skin/layout/SkinLayout.h"

namespace skintest {

// Writes a skin file under the device's Skins folder as 8-bit text.
inline void WriteSkin(const std::string& name, const std::string& text) {
  std::filesystem::path path = std::filesystem::path(nvtest::DeviceRoot()) / "fs" / "Skins" / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::u16string DevicePath(const std::string& name) {
  std::u16string path = u"\\Skins\\";
  for (char c : name)
    path += c == '/' ? u'\\' : static_cast<char16_t>(c);
  return path;
}

inline bool SetFile(CSkinLayout& layout, const std::string& name) {
  std::u16string path = DevicePath(name);
  return layout.SetSkinFile(&path, false, false);
}

// The device's clock at a fixed moment (UTC), in a zone without daylight saving.
inline void FixClock(const SYSTEMTIME& utc) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone", u"Etc/UTC"));
  ASSERT_TRUE(SetSystemTime(&utc));
}

// A whole forecast day of the location list's kind.
inline void AddDay(CWeatherForecast& location, const SYSTEMTIME& date, double high, double low,
                   int condition) {
  CWeatherRecord day;
  day.Time = date;
  day.Time.wHour = day.Time.wMinute = day.Time.wSecond = 0;
  day.HasTimeOfDay = false;
  day.FromList = true;
  day.TempHigh.Set(high, 0);
  day.TempLow.Set(low, 0);
  day.ConditionTextId = condition;
  day.Icon = condition;
  day.Valid = true;
  ASSERT_TRUE(location.m_ForecastList.AddOrMerge(day, nullptr, false));
}

// A location with days of forecast from the date on (the first is the date's own), without
// current conditions unless asked for.
inline std::unique_ptr<CWeatherForecast> MakeLocation(const char16_t* code, const char16_t* name,
                                                      const SYSTEMTIME& today, int days,
                                                      double baseHigh) {
  auto location = std::make_unique<CWeatherForecast>();
  location->SetCityCode(code);
  // Listed: a location's values are written under its key only while it is listed.
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", code);
  location->SetCityName(name);
  location->m_Enabled = true;
  location->m_ForecastSource = 1;
  location->m_CurrentConditionsSource = 0;
  // The weather is this, not what the registry holds.
  location->m_WeatherLoaded = true;
  for (int i = 0; i < days; ++i) {
    SYSTEMTIME date = timetest::Plus(today, i * 24 * 60);
    AddDay(*location, date, baseHigh + i, baseHigh - 8 + i, 1 + i);
  }
  location->m_ForecastList.SortByDate(true);
  return location;
}

// The current conditions of the location's own record, observed at the time.
inline void SetCurrent(CWeatherForecast& location, const SYSTEMTIME& time, double temperature) {
  location.m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  CWeatherRecord& current = location.m_CurrentRecord;
  current.Clear();
  current.Time = time;
  current.HasTimeOfDay = true;
  current.Temperature.Set(temperature, 0);
  current.Humidity = 60;
  current.ConditionTextId = 3;
  current.Icon = 3;
  current.Valid = true;
}

}  // namespace skintest
