// One small world for the keyword tests: a device with a fixed clock, locale, time zone and
// language texts; a skin loaded from a file of our own (its units are the skin's); and one
// location with a current record, forecast days, a historical month and three stations.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/registry/Registry.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/WeatherForecast.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/time_testutil.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "platform/testing/testing.h"
#include "skin/layout/SkinLayout.h"

namespace kwtest {

using timetest::Time;

// The present of every test: Monday 15 June 2026, 12:00 UTC (the device's zone is UTC).
inline SYSTEMTIME Now() { return Time(2026, 6, 15, 12, 0, 0, 1); }

// The language texts the keywords show; each differs from any built-in fallback.
inline const std::map<int, std::string>& Texts() {
  static const std::map<int, std::string> texts = {
      {30048, "Today"},          {30054, "Magnitude"},       {30073, "from"},
      {30084, "Tomorrow"},       {30134, "Not yet"},         {34003, "Not in use"},
      {34022, "No source"},      {31235, "Climbing"},        {31236, "Level"},
      {31237, "Dropping"},       {32005, "Showers"},         {32011, "Clear night"},
      {32024, "Sunny day"},      {31151, "North"},           {31155, "East"},
      {46100, "New moon"},       {46101, "Waxing crescent"}, {46102, "First quarter"},
      {46103, "Waxing gibbous"}, {46104, "Full moon"},       {46105, "Waning gibbous"},
      {46106, "Last quarter"},   {46107, "Waning crescent"}};
  return texts;
}

// Writes a skin under the device's Skins folder (8-bit text).
inline void WriteSkin(const std::string& name, const std::string& text) {
  const std::filesystem::path path =
      std::filesystem::path(nvtest::DeviceRoot()) / "fs" / "Skins" / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class KeywordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    envtest::SetDeviceLocale(0x0409);
    envtest::SetDeviceZone(u"UTC");
    envtest::SetClockUtc(Now());
    envtest::BuildLibrary(std::u16string(envtest::kInstall) + u"\\NV_ENU.dll", Texts());
    DataPaths().Load();
    LoadLanguageId();
    FreeLanguageDll();
    ScreenDpi().x = ScreenDpi().y = 96;
    ScreenDpi().base = 96;
    LoadSkin(
        ";TEMP-UNITS C\n;SPEED-UNITS km/h\n;PRESSURE-UNITS mb\n;DISTANCE-UNITS km\n"
        ";ELEVATION-UNITS m\n\n;TEXT\n#CITY#\n");
    BuildLocation();
  }

  // Loads the skin text as "\Skins\kw\view.nvc"; its first object is the one the keywords
  // belong to.
  void LoadSkin(const std::string& text) {
    WriteSkin("kw/view.nvc", text);
    m_Layout = std::make_unique<CSkinLayout>();
    const std::u16string path = u"\\Skins\\kw\\view.nvc";
    ASSERT_TRUE(m_Layout->SetSkinFile(&path, false, false));
    ASSERT_TRUE(m_Layout->LoadSkin(RECT{0, 0, 240, 320}, false, false, false, false));
    ASSERT_GT(m_Layout->ObjectCount(), 0);
    m_Object = m_Layout->Object(0);
    ASSERT_NE(m_Object, nullptr);
  }

  static void SetRecord(CWeatherRecord& r, const SYSTEMTIME& time, bool timeOfDay) {
    r.Clear();
    r.Time = time;
    r.HasTimeOfDay = timeOfDay;
    r.Valid = true;
  }

  void BuildLocation() {
    CWeatherForecast& l = m_Location;
    l.SetCityCode(u"KWTEST");
    // Listed: a location's values are written under its key only while it is listed.
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"KWTEST");
    l.SetCityName(u"Testville");
    l.SetCityCountry(u"Testland");
    l.m_Index = 2;
    l.m_Enabled = true;
    l.m_WeatherLoaded = true;
    l.m_Latitude = 40.7;
    l.m_Longitude = 74.0;  // West-positive: New York
    l.m_Timezone = -5.0f;
    l.m_TimeZoneID = 35;
    l.m_TimeZoneName.Set(u"Eastern Standard Time");
    // Set by hand, so the location's clock is its stored offset all year, as the expected
    // times are worked out (New York's own zone would be in daylight time in June).
    l.m_ManualTimezone = true;
    l.m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
    l.m_ForecastSource = WEATHER_SOURCE_OWN_TEMPLATE;
    l.m_HistoricalSource = WEATHER_SOURCE_OWN_TEMPLATE;

    // The current conditions, observed ten minutes ago.
    CWeatherRecord& c = l.m_CurrentRecord;
    SetRecord(c, timetest::Plus(Now(), -10), true);
    c.Temperature.Set(23.4, TEMPERATURE_CELSIUS);
    c.DewPoint.Set(12.0, TEMPERATURE_CELSIUS);
    c.Humidity = 49;
    c.ConditionTextId = 11;
    c.PrecipitationChance = 30;
    c.Rainfall.Set(2.5, DISTANCE_MM);
    c.WindSpeed.Set(20.0, SPEED_KMH);
    c.WindGust.Set(35.0, SPEED_KMH);
    c.WindDirection = 4;
    c.Visibility.Set(10.0, DISTANCE_KM);
    c.Pressure.Set(1013.0, PRESSURE_MBAR);
    c.PressureAverage = 100000.0;
    c.UVIndex = 6;

    // Two forecast days from today, and the historical month of June.
    for (int day = 0; day < 2; ++day) {
      CWeatherRecord r;
      SetRecord(r, Time(2026, 6, 15 + day), false);
      r.TempHigh.Set(28.0 + day, TEMPERATURE_CELSIUS);
      r.TempLow.Set(17.0 + day, TEMPERATURE_CELSIUS);
      r.WindSpeed.Set(10.0, SPEED_KMH);
      r.Humidity = 40;
      r.ConditionTextId = 5;
      ASSERT_TRUE(l.m_ForecastList.AddOrMerge(r, nullptr, false));
    }
    CWeatherRecord june;
    SetRecord(june, Time(0, 6, 0), false);
    june.Temperature.Set(21.0, TEMPERATURE_CELSIUS);
    june.TempHigh.Set(26.0, TEMPERATURE_CELSIUS);
    june.TempLow.Set(15.0, TEMPERATURE_CELSIUS);
    ASSERT_TRUE(l.m_HistoricalList.AddOrMerge(june, nullptr, true));

    // Three stations; the second one is active.
    const char16_t* codes[] = {u"KJFK", u"KLGA", u"KEWR"};
    const char16_t* names[] = {u"Kennedy", u"", u"Newark"};
    for (int i = 0; i < 3; ++i) {
      CStationRecord station;
      station.SetCode(codes[i]);
      station.m_Name.Set(names[i]);
      (void)l.AddICAOStation(station, false);
    }
    ASSERT_EQ(l.GetStationCount(), 3);
    const char16_t* reports[] = {u"KJFK 151150Z 09011KT", u"KLGA 151151Z 10008KT",
                                 u"KEWR 151151Z 11005KT"};
    for (int i = 0; i < 3; ++i) {
      CWeatherRecord* report = l.GetStationRecord(i);
      SetRecord(*report, Time(2026, 6, 15, 11, 50 + i), true);
      report->Temperature.Set(22.0, TEMPERATURE_CELSIUS);
      report->SetObservationText(reports[i]);
      if (i == 1) report->SetRawReport(u"TAF KLGA 151130Z 1512/1618 10010KT");
    }
    l.m_ActiveStation = 1;
  }

  CWeatherRecord* Current() { return &m_Location.m_CurrentRecord; }
  CWeatherRecord* ForecastDay(int n) { return m_Location.m_ForecastList.GetRecord(n); }

  std::unique_ptr<CSkinLayout> m_Layout;
  CSkinObject* m_Object = nullptr;
  CWeatherForecast m_Location;
};

}  // namespace kwtest
