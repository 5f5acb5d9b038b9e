// Time zones and positions of locations: the device's city database checked against the host's
// tzdata across both yearly changes in northern and southern zones, the rule arithmetic, and
// UpdateLocationPositionAndTimezone through the place archive, the city database and the
// zip-code services served by the test HTTP server, and the stations a web position keeps only
// while the station archive agrees with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/locations/WeatherForecast.h"
#include "core/tests/support/location_testutil.h"
#include "core/weather/StationRecord.h"
#include "platform/draw/imaging.h"
#include "platform/locale/citydb.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "core/records/DownloadOptions.h"
#include "fetch/locations/StationDatabase.h"
#include "fetch/locations/TimeZoneLookup.h"
#include "fetch/tests/support/download_testutil.h"
#include "core/tests/support/places_testutil.h"

namespace {

// The deadline of a run of the test's own, from the moment a look-up starts.
const Deadline& LookUpRun() {
  static Deadline run = Deadline::In(0);
  run = Deadline::In(120000);
  return run;
}

using loctest::Time;

TIME_ZONE_INFORMATION Record(int id) {
  TIME_ZONE_INFORMATION record = {};
  EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ICityDatabase* database = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CityDatabase, nullptr, CLSCTX_INPROC_SERVER, IID_ICityDatabase,
                             reinterpret_cast<void**>(&database)),
            S_OK);
  if (database) {
    EXPECT_EQ(database->Initialize(0), S_OK);
    EXPECT_EQ(database->GetTimeZoneData(id, &record), S_OK) << id;
    database->Uninitialize();
    database->Release();
  }
  CoUninitialize();
  return record;
}

SYSTEMTIME FromEpoch(long long seconds) {
  const long long ticks = (seconds + 11644473600LL) * 10000000LL;
  FILETIME file = {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME t = {};
  FileTimeToSystemTime(&file, &t);
  return t;
}

TEST(TimeZoneLookup, CityDatabaseAgreesWithTzdataAcrossBothChanges) {
  const int year = 2026;
  loctest::SetClock(Time(year, 6, 15, 12, 0));
  const int ids[] = {85,  35,  255, 4,   10,  15,  20,  50,  56, 60, 105,
                     110, 125, 135, 190, 225, 250, 265, 290, 3,  2};
  std::string zones;
  for (int id : ids) zones += std::string(" ") + nvloc::ZoneOfTimeZoneIndex(id);
  std::string output;
  ASSERT_EQ(
      nvtest::RunCommand(peers::Python() + " " + NV_TEST_DATA_DIR +
                             "/fixtures/timezones/zone_changes.py " + std::to_string(year) + zones,
                         &output),
      0)
      << output;
  std::istringstream lines(output);
  std::string zone;
  long long epoch = 0;
  int offset = 0, dst = 0, checked = 0;
  while (lines >> zone >> epoch >> offset >> dst) {
    int id = -1;
    for (int candidate : ids)
      if (zone == nvloc::ZoneOfTimeZoneIndex(candidate)) id = candidate;
    ASSERT_GE(id, 0) << zone;
    const TIME_ZONE_INFORMATION record = Record(id);
    const SYSTEMTIME t = FromEpoch(epoch);
    const bool daylight = IsDaylightSavingNow(record, t);
    const int minutes = -record.Bias - (daylight ? record.DaylightBias : 0);
    EXPECT_EQ(daylight, dst != 0) << zone << " at " << epoch;
    EXPECT_EQ(minutes, offset) << zone << " at " << epoch;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST(TimeZoneLookup, RulesGiveTheirDayOfTheMonth) {
  struct Case {
    int month, weekday, week, year, day;
  };
  const Case cases[] = {
      {3, 0, 5, 2026, 29},   // last Sunday of March
      {10, 0, 5, 2026, 25},  // last Sunday of October
      {3, 0, 2, 2026, 8},    // second Sunday of March
      {2, 0, 5, 2026, 22},   // a fifth Sunday that February lacks: the fourth
      {4, 0, 1, 2026, 5},    // first Sunday of April
      {9, 6, 1, 2024, 7},
  };
  for (const Case& c : cases) {
    SYSTEMTIME rule = {};
    rule.wMonth = (WORD)c.month;
    rule.wDayOfWeek = (WORD)c.weekday;
    rule.wDay = (WORD)c.week;
    rule.wHour = 2;
    // The day of the month: the date minus the first of the month (the earliest first-week
    // weekday) at the same hour.
    SYSTEMTIME firstRule = rule;
    const double date = TransitionDate(rule, c.year);
    double firstOfMonth = 0;
    for (WORD weekday = 0; weekday < 7; ++weekday) {
      firstRule.wDayOfWeek = weekday;
      firstRule.wDay = 1;
      const double candidate = TransitionDate(firstRule, c.year);
      if (firstOfMonth == 0 || candidate < firstOfMonth) firstOfMonth = candidate;
    }
    EXPECT_DOUBLE_EQ(date - firstOfMonth + 1, c.day) << c.month << "/" << c.year;
  }
}

class LocationTimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    loctest::SetClock(Time(2026, 7, 1, 12, 0));
    dltest::EnableDebugLog();
    placetest::InstallShippedArchive();
    DownloadOptions().LoadDownloadOptions();
    SetUpdateTimezoneFromDatabase(UpdateTimezoneUsingLocalDatabase);
  }
  void TearDown() override { SetUpdateTimezoneFromDatabase(nullptr); }

  // The geocoding service: codeReply for the code asked as a postal code, nameReply for any
  // other name (the name look-up).
  void StartWebServices(const std::string& code, const std::string& codeReply,
                        const std::string& nameReply) {
    const std::string root = peers::TempDir() + "/web";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/v1");
    std::ofstream(root + "/v1/search@name=" + code + "@count=1@format=json") << codeReply;
    std::ofstream(root + "/v1/search") << nameReply;
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, root));
    const std::u16string base = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port_));
    loctest::PutString(NV_REGISTRY_KEY, GEOCODER_SERVER_SETTING, base);
    loctest::PutString(NV_REGISTRY_KEY, ZIP_CODE_PAGE_SERVER_SETTING, base);
  }

  peers::Peer server_;
  int port_ = 0;
};

TEST_F(LocationTimeZone, KnownCodesTakePositionAndZoneFromTheArchive) {
  struct Case {
    const char16_t* code;
    double latitude, longitude;
    int zone;
    float offset;
    const char16_t* name;
  };
  const Case cases[] = {
      {u"UKXX0085", 51.5, 0.1167, 85, 1.0f, u"GMT Daylight Time"},
      {u"USNY0996", 40.75, 73.98, 35, -4.0f, u"Eastern Daylight Time"},
      {u"ASXX0112", -33.92, -151.1852, 255, 10.0f, u"AUS Eastern Standard Time"},
  };
  for (const Case& c : cases) {
    CWeatherForecast location;
    location.m_CityCode.Set(c.code);
    bool changed = false;
    ASSERT_TRUE(UpdateLocationPositionAndTimezone(&location, nullptr, &changed));
    EXPECT_TRUE(changed);
    EXPECT_NEAR(location.m_Latitude, c.latitude, 0.001);
    EXPECT_NEAR(location.m_Longitude, c.longitude, 0.001);
    EXPECT_EQ(location.m_TimeZoneID, c.zone);
    EXPECT_FLOAT_EQ(location.m_Timezone, c.offset);
    EXPECT_EQ(std::u16string(location.m_TimeZoneName.GetText()), c.name);
    EXPECT_EQ(location.m_DayLightSaving, c.zone != 255);

    // Known now: only the offset is refreshed, and nothing changes.
    changed = false;
    ASSERT_TRUE(UpdateLocationPositionAndTimezone(&location, nullptr, &changed));
    EXPECT_FALSE(changed);
  }
  CWeatherForecast manual;
  manual.m_CityCode.Set(u"UKXX0085");
  manual.m_ManualTimezone = true;
  bool changed = false;
  EXPECT_FALSE(UpdateLocationPositionAndTimezone(&manual, &LookUpRun(), &changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(manual.m_TimeZoneID, -1);
}

// Open-Meteo's geocoding answer for a postal code, as documented (trimmed to the fields read
// and a few around them).
const char kNewYorkAnswer[] =
    "{\"results\":[{\"id\":5128581,\"name\":\"New York\",\"latitude\":40.7,\"longitude\":-74.0,"
    "\"elevation\":10.0,\"feature_code\":\"PPL\",\"country_code\":\"US\",\"admin1_id\":5128638,"
    "\"timezone\":\"America/New_York\",\"population\":8175133,\"postcodes\":[\"10001\",\"10002\"],"
    "\"country_id\":6252001,\"country\":\"United States\",\"admin1\":\"New York\"}],"
    "\"generationtime_ms\":0.9}";

TEST_F(LocationTimeZone, UnknownCodeGoesToTheWebOnlyWhenAllowed) {
  StartWebServices("10001", kNewYorkAnswer, "");
  CWeatherForecast location;
  location.m_CityCode.Set(u"10001");
  location.m_CityName.Set(u"<New>");
  location.m_Elevation = -1000.0f;
  bool changed = false;
  EXPECT_FALSE(UpdateLocationPositionAndTimezone(&location, nullptr, &changed));
  EXPECT_FALSE(changed);
  EXPECT_FALSE(location.HasPosition());

  ASSERT_TRUE(UpdateLocationPositionAndTimezone(&location, &LookUpRun(), &changed));
  EXPECT_TRUE(changed);
  EXPECT_NEAR(location.m_Latitude, 40.7, 1e-9);
  EXPECT_NEAR(location.m_Longitude, 74.0, 1e-9);
  EXPECT_EQ(std::u16string(location.m_CityName.GetText()), u"New York");
  EXPECT_EQ(location.m_TimeZoneID, 35);
  EXPECT_FLOAT_EQ(location.m_Timezone, -4.0f);
  EXPECT_TRUE(
      dltest::WaitForLog("UpdateLongitudeLatitudeTimezoneFromGeocoder found error in "
                         "Longitude/Latitude - resetting METAR stations"));
}

TEST_F(LocationTimeZone, GeocodingAnswersWithoutAPositionStoreNothing) {
  struct Case {
    const char* codeReply;
    const char* nameReply;
    bool found;
    double latitude, longitude;
    const char* logged;
  };
  const Case cases[] = {
      // Nothing matched: the service leaves "results" out; then the name finds the place.
      {"{\"generationtime_ms\":0.5}", "", false, 0, 0, nullptr},
      {"{\"generationtime_ms\":0.5}",
       "{\"results\": [ {\"name\": \"Providence\", \"latitude\": 41.82399, \"longitude\": "
       "-71.41283} ]}",
       true, 41.82399, 71.41283, nullptr},
      {"{\"error\":true,\"reason\":\"Parameter count must be between 1 and 100.\"}", "", false, 0,
       0, "The geocoding service refused the request - Parameter count must be between 1 and 100."},
      {"{\"results\":[{\"name\":\"X\",\"latitude\":41.5,\"longitude\":null}]}", "", false, 0, 0,
       nullptr},
      {"{\"results\":[{\"name\":\"X\",\"latitude\":141.5,\"longitude\":-71.25}]}", "", false, 0, 0,
       nullptr},
      // A user's own service of the older form: "latitude,longitude".
      {"40.7 no comma", "", false, 0, 0, nullptr},
      {"41.5,-71.25,Somewhere", "", true, 41.5, 71.25, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeReply);
    server_.Stop();
    StartWebServices("99999", c.codeReply, c.nameReply);
    CWeatherForecast location;
    location.m_CityCode.Set(u"99999");
    location.m_CityName.Set(u"Providence");
    bool changed = false;
    EXPECT_EQ(UpdateLocationPositionAndTimezone(&location, &LookUpRun(), &changed), c.found);
    EXPECT_NEAR(location.m_Latitude, c.latitude, 1e-9);
    EXPECT_NEAR(location.m_Longitude, c.longitude, 1e-9);
    if (c.logged) {
      EXPECT_TRUE(dltest::WaitForLog(c.logged)) << dltest::ReadLog();
    }
  }
}

// A code of the place list without a time zone is no postal code: the place list's position is
// taken, and nothing is asked of the geocoding service.
TEST_F(LocationTimeZone, AListedPlaceWithoutAZoneIsNotSentToTheGeocoder) {
  placetest::InstallArchive({
      {"CountryPositions.txt", "SAMPLELAND,SL,0,-10.0000,20.0000,0,0,0\r\n"},
      {"SAMPLELAND.txt", "Sampletown, SLXX0001,-10.0000,20.0000,1.00,-1000,-1\r\n"},
  });
  StartWebServices("SLXX0001", kNewYorkAnswer, kNewYorkAnswer);
  CWeatherForecast location;
  location.m_CityCode.Set(u"SLXX0001");
  location.m_CityName.Set(u"Sampletown");
  bool changed = false;
  EXPECT_FALSE(UpdateLocationPositionAndTimezone(&location, &LookUpRun(), &changed));
  EXPECT_TRUE(changed);
  EXPECT_NEAR(location.m_Latitude, 20.0, 1e-6);
  EXPECT_NEAR(location.m_Longitude, -10.0, 1e-6);
  EXPECT_TRUE(dltest::WaitForLog("SLXX0001 has no time zone in the place list"));
  EXPECT_EQ(dltest::Fetch(dltest::Url(port_, "/count")).body, "0");
}

TEST_F(LocationTimeZone, AWebPositionThatStaysKeepsOnlyStationsTheArchiveAgreesWith) {
  // The station archive (as the station database's tests make one) with EGLL where the station
  // is stored, or 0.02 degrees away: far enough for the archive to disagree.
  const auto installStations = [](const std::string& record) {
    const std::string folder = peers::TempDir() + "/stations";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/ICAO.TXT", std::ios::binary) << record << "\r\n";
    std::filesystem::remove(folder + "/ICAO.spd");
    ASSERT_EQ(
        nvtest::RunCommand("cd '" + folder +
                           "' && zip -q -X -P hV3nQe8TzLw5RkYp2XcMs7BdGu4JfNa9 ICAO.spd ICAO.TXT"),
        0);
    std::filesystem::copy_file(folder + "/ICAO.spd", placetest::DataFolder() + "/ICAO.spd",
                               std::filesystem::copy_options::overwrite_existing);
  };
  struct Case {
    const char* name;
    std::string record;  // empty: no station archive on the device
    bool kept;
  };
  const Case cases[] = {
      {"no archive to check with", "", true},
      {"archive agrees", "EGLL 51 28N 000 27W 00024", true},
      {"archive places it elsewhere", "EGLL 51 29N 000 27W 00024", false},
  };
  StartWebServices("10001", kNewYorkAnswer, "");
  for (const Case& c : cases) {
    std::filesystem::remove(placetest::DataFolder() + "/ICAO.spd");
    if (!c.record.empty()) {
      ASSERT_NO_FATAL_FAILURE(installStations(c.record));
    }
    CWeatherForecast location;
    location.m_CityCode.Set(u"10001");
    location.m_Latitude = 40.7;
    location.m_Longitude = 74.0;
    location.m_MaxICAOStations = 4;
    CStationRecord station;
    station.Reset();
    station.SetCode(u"EGLL");
    station.m_Latitude = 51.46667f;
    station.m_Longitude = 0.45f;
    station.m_Elevation = 24.0f;
    location.AddICAOStation(station, false);
    ASSERT_EQ(location.GetStationCount(), 1) << c.name;

    bool changed = false;
    ASSERT_TRUE(UpdateLocationPositionAndTimezone(&location, &LookUpRun(), &changed)) << c.name;
    EXPECT_FALSE(changed) << c.name;  // the position stood, so nothing counts as changed
    EXPECT_EQ(location.GetStationCount(), c.kept ? 1 : 0) << c.name;
  }
  EXPECT_TRUE(dltest::WaitForLog(
      "UpdateLongitudeLatitudeTimezoneFromGeocoder found error in Longitude/Latitude of "
      "ICAO station - resetting METAR stations"));
}

}  // namespace

// A place the place list does not know, found on the web for a location that had no position,
// is completed as a picked place is: the service's name for a placeholder name, the time zone of
// the nearest place of the list (Graz, 40 km away) and the templates that run with its position.
TEST_F(LocationTimeZone, APlaceFoundOnTheWebGetsItsNameZoneAndPositionTemplates) {
  placetest::InstallArchive({{"CountryPositions.txt", "AUSTRIA,AT,0,-16.3666,48.2000,0,0,0\r\n"},
                             {"AUSTRIA.txt", "Graz, AUXX0006,-15.4395,47.0707,1.00,353,105\r\n"}});
  StartWebServices("leoben",
                   "{\"results\":[{\"name\":\"Leoben\",\"latitude\":47.38333,\"longitude\":15.1,"
                   "\"timezone\":\"Europe/Vienna\"}]}",
                   "{\"generationtime_ms\":0.5}");
  CWeatherForecast location;
  location.m_CityCode.Set(u"leoben");
  location.m_CityName.Set(u"<LocID>");
  location.m_ForecastSource = WEATHER_SOURCE_DEFAULT_TEMPLATE;
  location.m_HistoricalSource = WEATHER_SOURCE_DEFAULT_TEMPLATE;
  bool changed = false;
  ASSERT_TRUE(UpdateLocationPositionAndTimezone(&location, &LookUpRun(), &changed));
  EXPECT_EQ(std::u16string(location.m_CityName.GetText()), u"Leoben");
  EXPECT_EQ(location.m_TimeZoneID, 105);
  EXPECT_FALSE(location.m_TimeZoneName.IsEmpty());
  EXPECT_EQ(location.m_ForecastSource, 3);
  EXPECT_EQ(location.m_HistoricalSource, 3);

  // What a look-up tells the settings program: found, not known, or not asked at all.
  struct Case {
    const char16_t* code;
    bool serving;
    WebPlaceLookup result;
  };
  const Case cases[] = {{u"leoben", true, WebPlaceLookup::kFound},
                        {u"grazz", true, WebPlaceLookup::kNotFound},
                        {u"leoben", false, WebPlaceLookup::kUnreachable}};
  for (const Case& c : cases) {
    if (!c.serving) server_.Stop();
    CWeatherForecast asked;
    asked.m_CityCode.Set(c.code);
    asked.m_CityName.Set(u"<New>");
    EXPECT_EQ(FindLocationOnTheWeb(&asked, LookUpRun()), c.result) << nvtext::ToUtf8(c.code);
  }
}

// The service answers in UTF-8, as JSON is: a name with a letter outside ASCII is stored as its
// letters, with the country the service gives in place of the new slot's placeholder.
TEST_F(LocationTimeZone, APlaceNameFromTheWebIsDecodedFromUtf8) {
  StartWebServices("Kopavogur",
                   "{\"results\":[{\"name\":\"K\xC3\xB3pavogur\",\"latitude\":64.1123,"
                   "\"longitude\":-21.9123,\"country\":\"\xC3\x8Dsland\"}]}",
                   "{\"generationtime_ms\":0.5}");
  CWeatherForecast location;
  location.m_CityCode.Set(u"Kopavogur");
  location.m_CityName.Set(u"<New>");
  location.m_CityCountry.Set(u"<New>");
  ASSERT_EQ(FindLocationOnTheWeb(&location, LookUpRun()), WebPlaceLookup::kFound);
  EXPECT_EQ(std::u16string(location.m_CityName.GetText()), u"K\u00f3pavogur");
  EXPECT_EQ(std::u16string(location.m_CityCountry.GetText()), u"\u00cdsland");
}

// The service's name goes only over a placeholder stored still: a location the person named
// while the service answered keeps that name (the run's copy still held the placeholder), and
// the run's copy takes the stored name; the position is stored either way.
TEST_F(LocationTimeZone, TheFoundNameGoesOnlyOverAPlaceholderStoredStill) {
  StartWebServices("reykjavik",
                   "{\"results\":[{\"name\":\"Reykjav\xC3\xADk\",\"latitude\":64.1355,"
                   "\"longitude\":-21.8954,\"country\":\"Iceland\"}]}",
                   "{\"generationtime_ms\":0.5}");
  const struct {
    const char16_t* storedMeanwhile;
    const char16_t* kept;
  } cases[] = {{u"My Reykjavik", u"My Reykjavik"}, {u"<LocID>", u"Reykjav\u00edk"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.storedMeanwhile));
    loctest::AddLocation(1, u"reykjavik");
    const std::u16string key = loctest::Key(u"reykjavik");
    loctest::PutString(key, u"CityName", c.storedMeanwhile);
    CWeatherForecast location;
    location.m_CityCode.Set(u"reykjavik");
    location.m_CityName.Set(u"<LocID>");
    ASSERT_EQ(FindLocationOnTheWeb(&location, LookUpRun()), WebPlaceLookup::kFound);
    EXPECT_EQ(loctest::GetString(key, u"CityName"), c.kept);
    EXPECT_EQ(std::u16string(location.m_CityName.GetText()), c.kept);
    EXPECT_EQ(loctest::GetString(key, u"Latitude"), u"64.135500");
  }
}
