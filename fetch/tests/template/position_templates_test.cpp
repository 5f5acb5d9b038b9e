// The shipped position templates (data/templates) run by the template feed runners against
// answers of the forecast service in its documented form, one set for each default city, served
// by the test HTTP server in place of the service: the records each template gives (days and
// hours, values, icons, units), the day the history leaves out, and answers that are not data.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/time/Calendar.h"
#include "core/units/DistanceValue.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "core/units/WindDirection.h"
#include "fetch/template/FeedRunner.h"
#include "fetch/template/SkyTextIds.h"
#include "platform/files/files.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"
#include "template_run_test.h"

using namespace tmpltest;

namespace {

const char kServiceHost[] = "https://api.open-meteo.com";

struct City {
  const char* name;
  const char16_t* code;
  float timezone;  // hours ahead of UTC on 14 December 2026
  double base;     // the fixtures' temperatures are built around it
};

const City kCities[] = {
    {"London", u"latitude=51.5000&longitude=-0.1300", 0.0f, 8.0},
    {"New York", u"latitude=40.6700&longitude=-73.9400", -5.0f, 2.0},
    {"Sydney", u"latitude=-33.8700&longitude=151.2100", 11.0f, 22.0},
};

class PositionTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peers::StartHttpServer(&server, &port, NV_TEST_DATA_DIR "/fixtures/outside"));
    DataPaths().Load();
    for (LPCWSTR folder :
         {u"\\program files", u"\\program files\\quelmor", u"\\program files\\quelmor\\nimbova",
          u"\\program files\\quelmor\\nimbova\\templates"})
      CreateDirectoryW(folder, nullptr);
    for (LPCWSTR name : {TEMPLATE_FORECAST, TEMPLATE_CURRENT, TEMPLATE_HISTORY})
      ASSERT_NO_FATAL_FAILURE(InstallShipped(name));
    SetDeviceDate(2026, 12, 14, 12, 0);
  }

  // The shipped file as it is, with the service's address pointed at the test server.
  void InstallShipped(LPCWSTR name) {
    const std::string file = nvtext::ToUtf8(name);
    std::ifstream in(std::string(NV_SOURCE_DIR) + "/data/templates/" + file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << file;
    const std::string local = "http://127.0.0.1:" + std::to_string(port);
    size_t at = text.find(kServiceHost);
    ASSERT_NE(at, std::string::npos) << file;
    for (; at != std::string::npos; at = text.find(kServiceHost, at))
      text.replace(at, sizeof(kServiceHost) - 1, local);
    ASSERT_TRUE(WriteDeviceFile(GetDefaultTemplatePath(name).GetText(), text));
  }

  static constexpr LPCWSTR TEMPLATE_FORECAST = u"OpenMeteoForecast.cwf";
  static constexpr LPCWSTR TEMPLATE_CURRENT = u"OpenMeteoCurrent.cwf";
  static constexpr LPCWSTR TEMPLATE_HISTORY = u"OpenMeteoHistory.cwf";

  // A location of the city whose sources are the shipped templates.
  void Prepare(CTestLocation& location, const City& city) {
    location.timezone = city.timezone;
    const std::u16string code = city.code;
    location.settings[TEMPLATE_SETTING_CURRENT_FILE] =
        GetDefaultTemplatePath(TEMPLATE_CURRENT).GetText();
    location.settings[TEMPLATE_SETTING_CURRENT_CODE] = code;
    location.settings[TEMPLATE_SETTING_FORECAST_FILE] =
        GetDefaultTemplatePath(TEMPLATE_FORECAST).GetText();
    location.settings[TEMPLATE_SETTING_FORECAST_CODE] = code;
    location.settings[TEMPLATE_SETTING_HISTORICAL_FILE] =
        GetDefaultTemplatePath(TEMPLATE_HISTORY).GetText();
    location.settings[TEMPLATE_SETTING_HISTORICAL_CODE] = code;
  }

  peers::Peer server;
  int port = 0;
  CWinInetPageFetcher fetcher{10000};
};

int Sector(int degrees) { return DegreesToCompassSector(degrees); }

int TextOf(int icon) { return GetSkyTextIdForIcon(icon) - 32000; }

}  // namespace

TEST_F(PositionTemplates, TheForecastGivesTenDaysAndFortyEightHours) {
  // The service's weather codes of the fixtures' days, in order, and the suite's icons for them.
  const int icons[10] = {32, 34, 30, 26, 20, 11, 12, 13, 39, 4};
  for (const City& city : kCities) {
    SCOPED_TRACE(city.name);
    CTestLocation location;
    Prepare(location, city);
    int status = 0;
    ASSERT_TRUE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(location.forecastSaves, 1);
    ASSERT_EQ(location.records.size(), 58u);

    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE("day " + std::to_string(i));
      const CWeatherRecord& day = *location.records[i];
      char date[32];
      std::snprintf(date, sizeof(date), "2026/12/%02d 00:00", 14 + i);
      EXPECT_EQ(TimeText(day), date);
      EXPECT_FALSE(day.HasTimeOfDay);
      EXPECT_EQ(day.Icon, icons[i]);
      EXPECT_EQ(day.ConditionTextId, TextOf(icons[i]));
      EXPECT_NEAR(day.TempHigh.Get(TEMPERATURE_CELSIUS), city.base + i, 1e-6);
      EXPECT_NEAR(day.TempLow.Get(TEMPERATURE_CELSIUS), city.base - 6 + i * 0.5, 1e-6);
      EXPECT_NEAR(day.Rainfall.Convert(DISTANCE_MM), i * 0.4, 1e-6);
      EXPECT_EQ(day.PrecipitationChance, i * 10);
      EXPECT_NEAR(day.WindSpeed.Get(SPEED_KMH), 15.2 + i, 1e-6);
      EXPECT_NEAR(day.WindGust.Get(SPEED_KMH), 30.0 + i, 1e-6);
      EXPECT_EQ(day.WindDirection, Sector(200 + i * 10));
    }
    EXPECT_EQ(location.records[0]->UVIndex, 0);  // 0.5, truncated
    EXPECT_EQ(location.records[8]->UVIndex, 1);
    // The last day's index is missing (null) and stays unset, as on a record that never had one.
    CWeatherRecord cleared;
    EXPECT_EQ(location.records[9]->UVIndex, cleared.UVIndex);

    for (int h = 0; h < 48; ++h) {
      SCOPED_TRACE("hour " + std::to_string(h));
      const CWeatherRecord& hour = *location.records[10 + h];
      EXPECT_TRUE(hour.HasTimeOfDay);
      // The service gives the place's own time; the record holds UTC.
      SYSTEMTIME expected = {};
      expected.wYear = 2026;
      expected.wMonth = 12;
      expected.wDay = 14;
      AddToSystemTime(&expected, 0, 0, 0, h - static_cast<int>(city.timezone), 0, 0);
      char when[32];
      std::snprintf(when, sizeof(when), "%04d/%02d/%02d %02d:00", expected.wYear, expected.wMonth,
                    expected.wDay, expected.wHour);
      EXPECT_EQ(TimeText(hour), when);
      EXPECT_NEAR(hour.Temperature.Get(TEMPERATURE_CELSIUS), city.base - 4 + h * 0.1, 1e-6);
      EXPECT_FALSE(hour.TempHigh.IsValid());
      EXPECT_EQ(hour.Humidity, 60 + h % 30);
      EXPECT_EQ(hour.PrecipitationChance, h * 2);
      EXPECT_NEAR(hour.Pressure.Convert(PRESSURE_HPA), 1013.0 + h * 0.1, 1e-6);
      EXPECT_NEAR(hour.WindSpeed.Get(SPEED_KMH), 10.0 + h * 0.1, 1e-6);
      EXPECT_EQ(hour.WindDirection, Sector((h * 15) % 360));
      EXPECT_EQ(hour.Icon, icons[h % 10]);
    }
  }
}

TEST_F(PositionTemplates, CurrentConditionsAreTheServicesPresentValues) {
  for (const City& city : kCities) {
    SCOPED_TRACE(city.name);
    CTestLocation location;
    Prepare(location, city);
    int status = 0;
    ASSERT_TRUE(DownloadCurrentConditionsUsingTemplate(&location, &fetcher, &status, false, Deadline::In(120000)));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(location.currentSaves, 1);
    ASSERT_EQ(location.records.size(), 1u);
    const CWeatherRecord& now = *location.records[0];
    EXPECT_EQ(TimeText(now), "2026/12/14 11:45");  // asked for in UTC
    EXPECT_NEAR(now.Temperature.Get(TEMPERATURE_CELSIUS), city.base - 0.6, 1e-6);
    // The unit is read from the answer: the same temperature in Fahrenheit.
    EXPECT_NEAR(now.Temperature.Get(TEMPERATURE_FAHRENHEIT), (city.base - 0.6) * 9 / 5 + 32, 1e-6);
    EXPECT_EQ(now.Humidity, 71);
    EXPECT_EQ(now.Icon, 11);  // WMO 61, slight rain
    EXPECT_EQ(now.ConditionTextId, TextOf(11));
    EXPECT_NEAR(now.Rainfall.Convert(DISTANCE_MM), 0.3, 1e-6);
    EXPECT_NEAR(now.Pressure.Convert(PRESSURE_HPA), 1008.4, 1e-6);
    EXPECT_NEAR(now.WindSpeed.Get(SPEED_KMH), 14.8, 1e-6);
    EXPECT_NEAR(now.WindGust.Get(SPEED_KMH), 31.3, 1e-6);
    EXPECT_EQ(now.WindDirection, Sector(247));
  }
}

TEST_F(PositionTemplates, HistoryIsThePastWeekWithoutToday) {
  const int icons[7] = {26, 11, 30, 32, 12, 20, 34};
  for (const City& city : kCities) {
    SCOPED_TRACE(city.name);
    CTestLocation location;
    Prepare(location, city);
    int status = 0;
    ASSERT_TRUE(DownloadHistoricalUsingTemplate(&location, &fetcher, &status, Deadline::In(120000)));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(location.historicalSaves, 1);
    ASSERT_EQ(location.records.size(), 7u);
    for (int i = 0; i < 7; ++i) {
      SCOPED_TRACE("day " + std::to_string(i));
      const CWeatherRecord& day = *location.records[i];
      char date[32];
      std::snprintf(date, sizeof(date), "2026/12/%02d 00:00", 7 + i);
      EXPECT_EQ(TimeText(day), date);
      EXPECT_EQ(day.Icon, icons[i]);
      EXPECT_NEAR(day.TempHigh.Get(TEMPERATURE_CELSIUS), city.base - 1 - i * 0.5, 1e-6);
      EXPECT_NEAR(day.TempLow.Get(TEMPERATURE_CELSIUS), city.base - 7 - i * 0.5, 1e-6);
      EXPECT_NEAR(day.WindSpeed.Get(SPEED_KMH), 12.0 + i, 1e-6);
    }
    EXPECT_NEAR(location.records[1]->Rainfall.Convert(DISTANCE_MM), 4.2, 1e-6);
    // A direction the service does not know (null) is none.
    CWeatherRecord cleared;
    EXPECT_EQ(location.records[2]->WindDirection, cleared.WindDirection);
    EXPECT_EQ(location.records[3]->WindDirection, Sector(210));
  }
}

TEST_F(PositionTemplates, AnswersWithoutDataStoreNothing) {
  struct Case {
    const char* what;
    const char16_t* code;
  } cases[] = {
      // The service's error answer (a position it refuses).
      {"error answer", u"latitude=0.0000&longitude=0.0000"},
      // A place the server has no page for: the download fails.
      {"no page", u"latitude=10.0000&longitude=10.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTestLocation location;
    Prepare(location, kCities[0]);
    for (std::u16string& setting : location.settings)
      if (setting.rfind(u"latitude=", 0) == 0) setting = c.code;
    int status = 0;
    EXPECT_FALSE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
    EXPECT_EQ(status, 400);
    EXPECT_FALSE(DownloadCurrentConditionsUsingTemplate(&location, &fetcher, &status, false, Deadline::In(120000)));
    EXPECT_FALSE(DownloadHistoricalUsingTemplate(&location, &fetcher, &status, Deadline::In(120000)));
    EXPECT_TRUE(location.records.empty());
    EXPECT_EQ(location.forecastSaves + location.currentSaves + location.historicalSaves, 0);
  }
}
