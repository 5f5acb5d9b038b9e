// ReportAddDay, ReportTemplateError and the three template feed runners.
#include <gtest/gtest.h>

#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "fetch/template/FeedRunner.h"
#include "fetch/template/SkyTextIds.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_faults.h"
#include "platform/text/wtext.h"
#include "template_run_test.h"

using namespace tmpltest;

namespace {

// A record with the given numbers present.
struct Day {
  CAddDayRecord r;
  Day& DayOfWeek(int v) {
    r.bDayOfWeek = 1;
    r.dayOfWeek = v;
    return *this;
  }
  Day& DayOfMonth(int v) {
    r.bDayOfMonth = 1;
    r.dayOfMonth = v;
    return *this;
  }
  Day& Month(int v) {
    r.bMonth = 1;
    r.month = v;
    return *this;
  }
  Day& Hour(int v) {
    r.bHour = 1;
    r.hour = v;
    return *this;
  }
  Day& Minute(int v) {
    r.bMinute = 1;
    r.minute = v;
    return *this;
  }
  Day& Sky(int v) {
    r.bSky = 1;
    r.sky = v;
    return *this;
  }
  Day& SkyText(int v) {
    r.bSkyTextID = 1;
    r.skyTextID = v;
    return *this;
  }
  Day& Tmpr(double v) {
    r.bTmpr = 1;
    r.tmpr = v;
    return *this;
  }
  Day& High(double v) {
    r.bTmprHi = 1;
    r.tmprHi = v;
    return *this;
  }
  Day& Low(double v) {
    r.bTmprLo = 1;
    r.tmprLo = v;
    return *this;
  }
  Day& Units(LPCWSTR u) {
    r.bTmprUnits = 1;
    CAddDayRecord::CopyText(r.tmprUnits, u);
    return *this;
  }
  Day& Pressure(double v, LPCWSTR u) {
    r.bPressure = 1;
    r.pressure = v;
    r.bPressureUnits = 1;
    CAddDayRecord::CopyText(r.pressureUnits, u);
    return *this;
  }
  Day& Visibility(double v, LPCWSTR u) {
    r.bVisibility = 1;
    r.visibility = v;
    r.bVisibilityUnits = 1;
    CAddDayRecord::CopyText(r.visibilityUnits, u);
    return *this;
  }
  Day& Wind(double speed, double gust, LPCWSTR u, LPCWSTR direction) {
    r.bWindSpeed = 1;
    r.windSpeed = speed;
    r.bWindGustSpeed = 1;
    r.windGustSpeed = gust;
    r.bWindSpeedUnits = 1;
    CAddDayRecord::CopyText(r.windSpeedUnits, u);
    r.bWindDirection = 1;
    CAddDayRecord::CopyText(r.windDirection, direction);
    return *this;
  }
  Day& Alert(int n, LPCWSTR text) {
    r.bAlertText[n] = 1;
    r.alertText[n].Set(text);
    return *this;
  }
  Day& Image(int n, LPCWSTR url) {
    r.bImageURL[n] = 1;
    r.imageURL[n].Set(url);
    return *this;
  }
  Day& LocalTime() {
    r.useLocalTime = 1;
    return *this;
  }
};

// The yearly rules of a zone as the suite's time-zone support gives them (the device's zone
// set to it for the moment of the reading).
bool ReadZoneRules(const char* zoneId, TIME_ZONE_INFORMATION* zone) {
  std::u16string id;
  for (const char* p = zoneId; *p; ++p) id.push_back(static_cast<char16_t>(*p));
  if (!RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone", id.c_str()))
    return false;
  const DWORD state = GetTimeZoneInformation(zone);
  (void)RegDeleteValueByName(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone");
  return state == TIME_ZONE_ID_STANDARD || state == TIME_ZONE_ID_DAYLIGHT;
}

SYSTEMTIME Now() {
  SYSTEMTIME t;
  GetSystemTime(&t);
  return t;
}

TEST(ReportAddDay, ForecastWeekdaysFollowTheReferenceDate) {
  SetDeviceDate(2026, 7, 1);  // a Wednesday
  CTestLocation location;
  location.addDayMode = TEMPLATE_KIND_FORECAST;
  location.referenceDate = Now();
  // Seven days in a row from today give seven consecutive dates.
  for (int i = 0; i < 7; ++i)
    ReportAddDay(&Day().DayOfWeek((3 + i) % 7).High(20).Units(u"C").r, &location);
  ASSERT_EQ(location.records.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    char expected[32];
    std::snprintf(expected, sizeof(expected), "2026/07/%02d 00:00", 1 + i);
    EXPECT_EQ(TimeText(*location.records[i]), expected);
  }

  // A weekday six days before the reference weekday is the next day, five days before is two
  // days on: the whole week is stepped over. A weekday two days back across the month's start
  // keeps the month of the reference date.
  CTestLocation other;
  other.addDayMode = TEMPLATE_KIND_FORECAST;
  other.referenceDate = Now();                  // Wednesday 1 July
  ReportAddDay(&Day().DayOfWeek(1).r, &other);  // Monday: 29 June
  SYSTEMTIME saturday = Now();
  saturday.wDay = 4;  // Saturday 4 July
  other.referenceDate = saturday;
  ReportAddDay(&Day().DayOfWeek(1).r, &other);  // Monday, five days back: two days on
  ASSERT_EQ(other.records.size(), 2u);
  EXPECT_EQ(TimeText(*other.records[0]), "2026/06/29 00:00");
  EXPECT_EQ(TimeText(*other.records[1]), "2026/07/06 00:00");

  CTestLocation six;
  six.addDayMode = TEMPLATE_KIND_FORECAST;
  six.referenceDate = Now();                  // Wednesday
  ReportAddDay(&Day().DayOfWeek(4).r, &six);  // Thursday 2nd
  ReportAddDay(&Day().DayOfWeek(5).r, &six);  // Friday 3rd
  ReportAddDay(&Day().DayOfWeek(6).r, &six);  // Saturday 4th
  ReportAddDay(&Day().DayOfWeek(0).r, &six);  // Sunday: six days before Saturday: 5th
  EXPECT_EQ(TimeText(*six.records[3]), "2026/07/05 00:00");
}

TEST(ReportAddDay, CurrentConditionsWithoutDateAreNow) {
  SetDeviceDate(2026, 2, 14, 9, 41);
  CTestLocation location;
  location.addDayMode = TEMPLATE_KIND_CURRENT;
  ReportAddDay(&Day().Tmpr(4).Units(u"C").r, &location);
  ASSERT_EQ(location.records.size(), 1u);
  EXPECT_EQ(TimeText(*location.records[0]), "2026/02/14 09:41");
  EXPECT_FALSE(location.records[0]->FromList);
  EXPECT_FALSE(location.records[0]->HasTimeOfDay);
}

TEST(ReportAddDay, DayOfMonthAndMonth) {
  SetDeviceDate(2026, 9, 30);
  struct Case {
    int kind;
    int dayOfMonth;
    const char* date;
  } cases[] = {
      {TEMPLATE_KIND_FORECAST, 1, "2026/10/01 00:00"},  // far behind today: next month
      {TEMPLATE_KIND_FORECAST, 30, "2026/09/30 00:00"},
      {TEMPLATE_KIND_FORECAST, 29, "2026/09/29 00:00"},  // yesterday: still this month
      {TEMPLATE_KIND_FORECAST, 28, "2026/10/28 00:00"},  // before yesterday: next month
      {TEMPLATE_KIND_FORECAST, 27, "2026/10/27 00:00"},
      {TEMPLATE_KIND_HISTORICAL, 27, "2026/09/27 00:00"},  // history stays in the past
      {TEMPLATE_KIND_HISTORICAL, 2, "2026/09/02 00:00"},
      {TEMPLATE_KIND_HISTORICAL, 31, "2026/08/31 00:00"},  // September has no 31st
      {TEMPLATE_KIND_CURRENT, 27, "2026/09/27 12:00"},
  };
  for (const Case& c : cases) {
    CTestLocation location;
    location.addDayMode = c.kind;
    ReportAddDay(&Day().DayOfMonth(c.dayOfMonth).High(1).Units(u"C").r, &location);
    ASSERT_EQ(location.records.size(), 1u);
    EXPECT_EQ(TimeText(*location.records[0]), c.date) << c.kind << " " << c.dayOfMonth;
  }

  // December's day far behind today is January of the next year.
  SetDeviceDate(2026, 12, 30);
  CTestLocation december;
  december.addDayMode = TEMPLATE_KIND_FORECAST;
  ReportAddDay(&Day().DayOfMonth(2).r, &december);
  EXPECT_EQ(TimeText(*december.records[0]), "2027/01/02 00:00");

  // A month alone is a monthly average.
  CTestLocation averages;
  averages.addDayMode = TEMPLATE_KIND_HISTORICAL;
  ReportAddDay(&Day().Month(7).High(25).Low(14).Units(u"C").r, &averages);
  ASSERT_EQ(averages.records.size(), 1u);
  const CWeatherRecord& m = *averages.records[0];
  EXPECT_EQ(m.Time.wYear, 0);
  EXPECT_EQ(m.Time.wMonth, 7);
  EXPECT_EQ(m.Time.wDay, 0);
  EXPECT_DOUBLE_EQ(m.TempHigh.Get(0), 25.0);

  // Neither a day nor a month: no record.
  CTestLocation none;
  none.addDayMode = TEMPLATE_KIND_FORECAST;
  ReportAddDay(&Day().High(3).Units(u"C").r, &none);
  EXPECT_TRUE(none.records.empty());
}

TEST(ReportAddDay, ValuesAndUnits) {
  SetDeviceDate(2026, 4, 10);
  CTestLocation location;
  location.addDayMode = TEMPLATE_KIND_FORECAST;
  location.timezone = 2.0f;
  // Without tmprUnits no temperature is stored; a pressure and a visibility of 0 neither.
  ReportAddDay(&Day().DayOfMonth(10).High(30).Pressure(0, u"mb").Visibility(0, u"km").r, &location);
  // An hourly day in the location's time with tmprHi only.
  ReportAddDay(&Day()
                    .DayOfMonth(11)
                    .Hour(15)
                    .Minute(30)
                    .LocalTime()
                    .High(68)
                    .Units(u"F")
                    .Wind(10, 20, u"km/h", u"NNE")
                    .Pressure(1013, u"mb")
                    .Sky(12)
                    .SkyText(0)
                    .r,
               &location);
  ReportAddDay(&Day().DayOfMonth(12).Sky(30).SkyText(1207).r, &location);
  ASSERT_EQ(location.records.size(), 3u);

  const CWeatherRecord& a = *location.records[0];
  EXPECT_FALSE(a.TempHigh.IsValid());
  EXPECT_FALSE(a.Pressure.IsValid());
  EXPECT_FALSE(a.Visibility.IsValid());

  const CWeatherRecord& b = *location.records[1];
  EXPECT_TRUE(b.HasTimeOfDay);
  EXPECT_EQ(TimeText(b), "2026/04/11 13:30");  // 15:30 at UTC+2
  EXPECT_NEAR(b.Temperature.Get(0), 20.0, 1e-9);
  EXPECT_FALSE(b.TempHigh.IsValid());
  EXPECT_DOUBLE_EQ(b.WindSpeed.Get(1), 10.0);
  EXPECT_DOUBLE_EQ(b.WindGust.Get(1), 20.0);
  EXPECT_EQ(b.WindDirection, 1);
  EXPECT_TRUE(b.Pressure.IsValid());
  EXPECT_EQ(b.Icon, 12);
  EXPECT_EQ(b.ConditionTextId, 0);  // skyTextID 0 overrides the sky's text

  const CWeatherRecord& c = *location.records[2];
  EXPECT_EQ(c.Icon, 30);
  EXPECT_EQ(c.ConditionTextId, GetSkyTextIdForIcon(30) - 32000);  // 1207 is ignored
  EXPECT_EQ(GetSkyTextIdForIcon(49), 32001);
  EXPECT_EQ(GetSkyTextIdForIcon(-1), 32001);
}

TEST(ReportAddDay, AlertsAndImages) {
  SetDeviceDate(2026, 4, 10);
  CTestLocation location;
  location.addDayMode = TEMPLATE_KIND_CURRENT;
  CTestLocation::Map first;
  first.info.autoAdded = true;
  first.info.url.Set(u"http://example.com/radar_a.gif");
  location.maps = {first};

  ReportAddDay(&Day().Alert(2, u"<b>Gale</b>&nbsp;warning").r, &location);
  EXPECT_EQ(location.alerts[2], u"Gale warning");
  EXPECT_EQ(location.notifications.size(), 1u);
  ReportAddDay(&Day().Alert(2, u"Gale warning").r, &location);
  EXPECT_EQ(location.notifications.size(), 1u);  // unchanged: no notification
  ReportAddDay(&Day().Alert(2, u"").r, &location);
  EXPECT_EQ(location.alerts.count(2), 0u);

  // Options without the notifying bit: stored, not notified.
  location.options = 0x100000;
  ReportAddDay(&Day().Alert(1, u"Fog").r, &location);
  EXPECT_EQ(location.alerts[1], u"Fog");
  EXPECT_EQ(location.notifications.size(), 1u);

  // Ten characters are too few; a changed address of the same length replaces the map's;
  // one of another length leaves it.
  ReportAddDay(&Day().Image(1, u"http://a.b").r, &location);
  EXPECT_TRUE(location.addedMaps.empty());
  ReportAddDay(&Day().Image(0, u"http://example.com/radar_long.gif").r, &location);
  EXPECT_EQ(std::u16string(location.maps[0].info.url.GetText()), u"http://example.com/radar_a.gif");
  EXPECT_EQ(location.mapSaves, 0);
  ReportAddDay(&Day().Image(0, u"http://example.com/radar_b.gif").r, &location);
  EXPECT_EQ(std::u16string(location.maps[0].info.url.GetText()), u"http://example.com/radar_b.gif");
  EXPECT_EQ(location.mapSaves, 1);
  // Number 1 does not exist yet: it is added, unless images are switched off.
  BaseOptions().m_Options = 1;
  ReportAddDay(&Day().Image(1, u"http://example.com/sat.jpg").r, &location);
  EXPECT_TRUE(location.addedMaps.empty());
  BaseOptions().m_Options = 0;
  ReportAddDay(&Day().Image(1, u"http://example.com/sat.jpg").r, &location);
  ASSERT_EQ(location.addedMaps.size(), 1u);
  EXPECT_EQ(location.addedMaps[0].enable, 1);
  EXPECT_EQ(location.addedMaps[0].radarCropCenterX, 100);
}

// ---- Runners --------------------------------------------------------------------------------

class FeedRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running());
    DataPaths().Load();
    CreateDirectoryW(u"\\program files", nullptr);
    CreateDirectoryW(u"\\program files\\quelmor", nullptr);
    CreateDirectoryW(u"\\program files\\quelmor\\nimbova", nullptr);
    CreateDirectoryW(u"\\program files\\quelmor\\nimbova\\templates", nullptr);
  }
  void InstallDefault(LPCWSTR name, const std::string& text) {
    std::u16string path = GetDefaultTemplatePath(name).GetText();
    ASSERT_TRUE(WriteDeviceFile(path, text));
  }
  HttpFixtureServer server;
  CWinInetPageFetcher fetcher{10000};
};

TEST_F(FeedRunner, CurrentConditions) {
  CTestLocation location;
  int status = 0;
  // Nothing configured.
  EXPECT_FALSE(DownloadCurrentConditionsUsingTemplate(&location, &fetcher, &status, true, Deadline::In(120000)));
  EXPECT_EQ(status, 400);
  EXPECT_EQ(location.addDayMode, TEMPLATE_KIND_CURRENT);

  // The alerts template runs only for a location that wants alerts.
  location.settings[TEMPLATE_SETTING_CURRENT_FILE] = u"\\templates\\CorvaneAlerts.cwf";
  location.settings[TEMPLATE_SETTING_CURRENT_CODE] = server.Host();
  location.wantsAlerts = false;
  EXPECT_FALSE(DownloadCurrentConditionsUsingTemplate(&location, &fetcher, &status, true, Deadline::In(120000)));
  EXPECT_TRUE(location.failures.empty());
  location.wantsAlerts = true;
  // Missing file: a failure notification when asked for.
  EXPECT_FALSE(DownloadCurrentConditionsUsingTemplate(&location, &fetcher, &status, true, Deadline::In(120000)));
  ASSERT_EQ(location.failures.size(), 1u);
  EXPECT_EQ(location.failures[0], u"Current conditions for Testville (TEST1)");

  location.settings[TEMPLATE_SETTING_CURRENT_FILE] = InstallFixture("alerts.cwf");
  EXPECT_TRUE(DownloadCurrentConditionsUsingTemplate(&location, &fetcher, &status, false, Deadline::In(120000)));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(location.records.size(), 1u);
  EXPECT_EQ(location.currentSaves, 1);
  EXPECT_EQ(location.currentTimeStampSaves, 1);

  // An aborted updater saves nothing even when days were handed over.
  location.updaterAborted = true;
  EXPECT_FALSE(DownloadCurrentConditionsUsingTemplate(&location, &fetcher, &status, false, Deadline::In(120000)));
  EXPECT_EQ(status, 400);
  EXPECT_EQ(location.currentSaves, 1);
}

TEST_F(FeedRunner, Forecast) {
  SetDeviceDate(2026, 6, 10);
  CTestLocation location;
  location.forecastSource = 3;
  location.settings[TEMPLATE_SETTING_FORECAST_FILE] = InstallFixture("forecast.cwf");
  location.settings[TEMPLATE_SETTING_FORECAST_CODE] = server.Host();
  int status = 0;
  EXPECT_TRUE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, true, Deadline::In(120000)));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(location.records.size(), 3u);
  EXPECT_EQ(location.forecastSaves, 1);
  EXPECT_EQ(location.forecastTimeStampSaves, 1);

  // A missing custom file fails this run and says so; the location keeps its setting, and the
  // run after the file is back takes it again.
  const std::u16string own = location.settings[TEMPLATE_SETTING_FORECAST_FILE];
  const std::u16string gone = u"\\templates\\gone.cwf";
  ASSERT_TRUE(MoveFileW(own.c_str(), gone.c_str()));
  EXPECT_FALSE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, true, Deadline::In(120000)));
  EXPECT_EQ(status, 400);
  EXPECT_EQ(location.settings[TEMPLATE_SETTING_FORECAST_FILE], own);
  EXPECT_EQ(location.settings[TEMPLATE_SETTING_FORECAST_CODE], server.Host());
  EXPECT_EQ(location.downloadFailures[TEMPLATE_KIND_FORECAST], u"template file missing");
  ASSERT_EQ(location.failures.size(), 1u);
  EXPECT_EQ(location.failures[0], u"Forecast for Testville (TEST1)");
  ASSERT_TRUE(MoveFileW(gone.c_str(), own.c_str()));
  EXPECT_TRUE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
  EXPECT_EQ(location.forecastSaves, 2);

  // Source 1 takes the default file with the location's own code.
  CTestLocation standard;
  standard.forecastSource = 1;
  standard.code = server.Host();
  InstallDefault(TEMPLATE_DEFAULT_FORECAST, ReadFixture("forecast.cwf"));
  EXPECT_TRUE(DownloadForecastUsingTemplate(&standard, &fetcher, &status, false, false, Deadline::In(120000)));
  EXPECT_EQ(standard.settings[TEMPLATE_SETTING_FORECAST_CODE], server.Host());
  EXPECT_EQ(standard.settings[TEMPLATE_SETTING_FORECAST_FILE],
            std::u16string(GetDefaultTemplatePath(TEMPLATE_DEFAULT_FORECAST).GetText()));
  EXPECT_EQ(standard.records.size(), 3u);
}

// Weather downloaded whole that the registry refuses to keep (the card filled during the run)
// is that run's failure, told with what the storage said, and counted for the updater's end.
TEST_F(FeedRunner, WeatherTheRegistryRefusesIsAFailureWithItsReason) {
  SetDeviceDate(2026, 6, 10);
  const WCHAR kKey[] = u"SOFTWARE\\Quelmor\\Nimbova\\RefusedStore";
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, kKey, u"WD001", u"old"));
  const struct {
    nvreg::StoreFault fault;
    const char16_t* reason;
    int full;  // counted as refused for a full card
  } cases[] = {
      {nvreg::StoreFault::kFull, u"could not be stored: the device is full", 1},
      {nvreg::StoreFault::kReadOnly, u"could not be stored: the device is read-only", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.reason));
    CTestLocation location;
    location.forecastSource = 3;
    location.settings[TEMPLATE_SETTING_FORECAST_FILE] = InstallFixture("forecast.cwf");
    location.settings[TEMPLATE_SETTING_FORECAST_CODE] = server.Host();
    const nvreg::StoreFault fault = c.fault;
    location.store = [&kKey, fault] {
      nvreg::SetStoreFaultPlan([fault](nvreg::StoreStep step) {
        return step == nvreg::StoreStep::kStep ? fault : nvreg::StoreFault::kNone;
      });
      const bool stored = RegWriteStringCreateKey(HKEY_CURRENT_USER, kKey, u"WD001", u"new");
      nvreg::SetStoreFaultPlan(nullptr);
      return stored;
    };
    const CRefusedStores before = GetRefusedStores();
    int status = 0;
    EXPECT_FALSE(DownloadForecastUsingTemplate(&location, &fetcher, &status, false, false, Deadline::In(120000)));
    EXPECT_EQ(status, 400);
    EXPECT_EQ(location.records.size(), 3u) << "the download itself went well";
    EXPECT_EQ(location.downloadFailures[TEMPLATE_KIND_FORECAST], c.reason);
    EXPECT_EQ(GetRefusedStores().count, before.count + 1);
    EXPECT_EQ(GetRefusedStores().full, before.full + c.full);
    std::u16string kept;
    ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kKey, u"WD001", &kept));
    EXPECT_EQ(kept, u"old");
  }
}

TEST_F(FeedRunner, HistoricalPerStationThenAverages) {
  SetDeviceDate(2026, 6, 10);
  // The default historical template gives data only for the station coded "ST2"; the averages
  // template gives a monthly record for the location's own code.
  InstallDefault(
      TEMPLATE_DEFAULT_HISTORICAL,
      "main { if (CityCode ~ \"ST2\") { string dayOfMonth = \"3\"; string tmprHi = \"5\";"
      " string tmprUnits = \"C\"; add_day; } }");
  InstallDefault(TEMPLATE_DEFAULT_AVERAGES,
                 "main { string month = \"6\"; string tmprHi = \"21\"; string tmprLo = \"9\";"
                 " string tmprUnits = \"C\"; if (CityCode ~ \"TEST1\") add_day; }");
  CTestLocation location;
  location.historicalSource = 1;
  CTemplateNearbyStation near1, far, near2, nameless;
  near1.distanceKm = 20;
  near1.secondCode.Set(u"ST1");
  far.distanceKm = 150;
  far.secondCode.Set(u"ST2");
  nameless.distanceKm = 5;
  near2.distanceKm = 60;
  near2.secondCode.Set(u"ST2");
  location.stations = {near1, far, nameless, near2};
  int status = 0;
  EXPECT_TRUE(DownloadHistoricalUsingTemplate(&location, &fetcher, &status, Deadline::In(120000)));
  EXPECT_EQ(status, 200);
  ASSERT_EQ(location.records.size(), 1u);
  EXPECT_EQ(TimeText(*location.records[0]), "2026/06/03 00:00");
  EXPECT_EQ(location.historicalSaves, 1);

  // No station within 100 km: the averages with the location's code.
  CTestLocation lonely;
  lonely.historicalSource = 1;
  lonely.stations = {far};
  EXPECT_TRUE(DownloadHistoricalUsingTemplate(&lonely, &fetcher, &status, Deadline::In(120000)));
  ASSERT_EQ(lonely.records.size(), 1u);
  EXPECT_EQ(lonely.records[0]->Time.wMonth, 6);
  EXPECT_EQ(lonely.records[0]->Time.wYear, 0);

  // Nothing anywhere: 504, and no time stamp.
  CTestLocation empty;
  empty.code = u"OTHER";
  empty.historicalSource = 1;
  EXPECT_FALSE(DownloadHistoricalUsingTemplate(&empty, &fetcher, &status, Deadline::In(120000)));
  EXPECT_EQ(status, 504);
  EXPECT_EQ(empty.historicalTimeStampSaves, 0);
  EXPECT_EQ(empty.addDayMode, TEMPLATE_KIND_HISTORICAL);
}

TEST(ReportTemplateError, WritesNothingForZeroAndNeverFails) {
  CTestLocation location;
  ReportTemplateError(0, 0, &location);
  ReportTemplateError(2, 7, &location);
  ReportTemplateError(16, 0, &location);
  ReportTemplateError(16, 0, nullptr);
  ReportTemplateError(99, 1, nullptr);
  ReportAddDay(nullptr, &location);
  EXPECT_TRUE(location.records.empty());
}

}  // namespace

// The full date of a day of the month is the one nearest the place's own today, in the
// direction its kind allows, at every month and year turn and on both sides of UTC.
TEST(ReportAddDay, DatesAtMonthAndYearTurnsEastAndWestOfUtc) {
  struct Case {
    const char* what;
    int year, month, day, hour;       // the device's UTC clock
    float zone;                       // the place's offset from UTC
    int kind, dayOfMonth, localHour;  // localHour -1: a whole day
    const char* stored;
  } cases[] = {
      // New York on New Year's Eve evening, already 1 January in UTC.
      {"west, its today at the year turn", 2027, 1, 1, 3, -5.0f, TEMPLATE_KIND_FORECAST, 31, -1,
       "2026/12/31 00:00"},
      {"west, its tomorrow", 2027, 1, 1, 3, -5.0f, TEMPLATE_KIND_FORECAST, 1, -1,
       "2027/01/01 00:00"},
      {"west, an hour of its today", 2027, 1, 1, 3, -5.0f, TEMPLATE_KIND_FORECAST, 31, 22,
       "2027/01/01 03:00"},
      {"west, history of its today's eve", 2027, 1, 1, 3, -5.0f, TEMPLATE_KIND_HISTORICAL, 30, -1,
       "2026/12/30 00:00"},
      // Tokyo on New Year's Day morning, still 31 December in UTC.
      {"east, its today at the year turn", 2026, 12, 31, 20, 9.0f, TEMPLATE_KIND_FORECAST, 1, -1,
       "2027/01/01 00:00"},
      {"east, its yesterday", 2026, 12, 31, 20, 9.0f, TEMPLATE_KIND_FORECAST, 31, -1,
       "2026/12/31 00:00"},
      {"east, an hour of its today", 2026, 12, 31, 20, 9.0f, TEMPLATE_KIND_FORECAST, 1, 6,
       "2026/12/31 21:00"},
      {"east, history of its yesterday", 2026, 12, 31, 20, 9.0f, TEMPLATE_KIND_HISTORICAL, 31, -1,
       "2026/12/31 00:00"},
      // History fetched early in a month reaches back into the month before.
      {"history on the 3rd", 2027, 1, 3, 12, 0.0f, TEMPLATE_KIND_HISTORICAL, 27, -1,
       "2026/12/27 00:00"},
      {"history on the 1st", 2026, 12, 1, 12, 0.0f, TEMPLATE_KIND_HISTORICAL, 24, -1,
       "2026/11/24 00:00"},
      // A leap year's February end, and a month of 30 days.
      {"forecast into March", 2028, 2, 28, 12, 0.0f, TEMPLATE_KIND_FORECAST, 1, -1,
       "2028/03/01 00:00"},
      {"forecast on the 29th of February", 2028, 2, 28, 12, 0.0f, TEMPLATE_KIND_FORECAST, 29, -1,
       "2028/02/29 00:00"},
      {"west on the 1st, still the 30th there", 2026, 5, 1, 2, -7.0f, TEMPLATE_KIND_FORECAST, 30,
       -1, "2026/04/30 00:00"},
      {"west, history of the 29th", 2026, 5, 1, 2, -7.0f, TEMPLATE_KIND_HISTORICAL, 29, -1,
       "2026/04/29 00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetDeviceDate(c.year, c.month, c.day, c.hour);
    CTestLocation location;
    location.addDayMode = c.kind;
    location.timezone = c.zone;
    Day day;
    day.DayOfMonth(c.dayOfMonth).High(5).Units(u"C");
    if (c.localHour >= 0) day.Hour(c.localHour).LocalTime();
    ReportAddDay(&day.r, &location);
    ASSERT_EQ(location.records.size(), 1u);
    EXPECT_EQ(TimeText(*location.records[0]), c.stored);
  }
}

// A day of the month that no calendar has, or a time past the day's end, is no record at all
// rather than a date carried into another month.
TEST(ReportAddDay, DatesNoCalendarHasAreDropped) {
  SetDeviceDate(2026, 6, 15);
  const struct {
    int dayOfMonth, hour, minute;  // -1: not given
  } cases[] = {{0, -1, -1}, {32, -1, -1}, {99999, -1, -1}, {15, 24, -1}, {15, 99, 99}, {15, 3, 60}};
  for (int kind : {TEMPLATE_KIND_FORECAST, TEMPLATE_KIND_HISTORICAL, TEMPLATE_KIND_CURRENT}) {
    for (const auto& c : cases) {
      Day day;
      day.DayOfMonth(c.dayOfMonth);
      if (c.hour >= 0) day.Hour(c.hour);
      if (c.minute >= 0) day.Minute(c.minute);
      CTestLocation location;
      location.addDayMode = kind;
      ReportAddDay(&day.r, &location);
      EXPECT_TRUE(location.records.empty()) << kind << " " << c.dayOfMonth << " " << c.hour;
    }
  }
}

// An hour in the place's own time becomes UTC with the offset the place has at that hour:
// across both yearly changes of the clocks, north and south of the equator.
TEST(ReportAddDay, LocalHoursAcrossTheClockChangesOfBothHemispheres) {
  struct Case {
    const char* zone;
    int year, month, day;  // the device's date (UTC noon) and the local date of the hours
    int localHour;
    const char* stored;
  } cases[] = {
      // New York: 14 March 2027 from 02:00 EST to 03:00 EDT; 7 November 2027 back at 02:00.
      {"America/New_York", 2027, 3, 14, 1, "2027/03/14 06:00"},
      {"America/New_York", 2027, 3, 14, 3, "2027/03/14 07:00"},
      {"America/New_York", 2027, 3, 14, 8, "2027/03/14 12:00"},
      {"America/New_York", 2027, 11, 7, 0, "2027/11/07 04:00"},
      {"America/New_York", 2027, 11, 7, 1, "2027/11/07 05:00"},  // the earlier of the two
      {"America/New_York", 2027, 11, 7, 3, "2027/11/07 08:00"},
      // Sydney: 4 April 2027 from 03:00 AEDT back to 02:00 AEST; 3 October 2027 on at 02:00.
      {"Australia/Sydney", 2027, 4, 4, 1, "2027/04/03 14:00"},
      {"Australia/Sydney", 2027, 4, 4, 4, "2027/04/03 18:00"},
      {"Australia/Sydney", 2027, 10, 3, 1, "2027/10/02 15:00"},
      {"Australia/Sydney", 2027, 10, 3, 3, "2027/10/02 16:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month) + "/" + std::to_string(c.day) +
                 " " + std::to_string(c.localHour));
    SetDeviceDate(c.year, c.month, c.day, 12);
    CTestLocation location;
    location.addDayMode = TEMPLATE_KIND_FORECAST;
    ASSERT_TRUE(ReadZoneRules(c.zone, &location.zone));
    location.hasZone = true;
    ReportAddDay(&Day().DayOfMonth(c.day).Hour(c.localHour).LocalTime().Tmpr(5).Units(u"C").r,
                 &location);
    ASSERT_EQ(location.records.size(), 1u);
    EXPECT_EQ(TimeText(*location.records[0]), c.stored);
    EXPECT_TRUE(location.records[0]->HasTimeOfDay);
  }
}
