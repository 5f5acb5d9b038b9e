// The choice of the record that gives a location's current conditions: the station score with
// its age, distance and wind, the sources that leave the choice to the user or to the location's
// own record, and the alert options that decide who hears of station alerts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/locations/GeoHelpers.h"
#include "core/registry/Registry.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/time_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "updater/engine/locations/StationChoice.h"
#include "updater/engine/locations/UpdaterLocation.h"
#include "updater/engine/locations/WeatherFeed.h"
#include "updater/engine/shell/UpdaterCommand.h"
#include "updater/engine/tests/download_testutil.h"

namespace {

struct LocationDeleter {
  void operator()(CWeatherForecast* location) const { DestroyUpdaterLocation(location); }
};
using LocationPtr = std::unique_ptr<CWeatherForecast, LocationDeleter>;

const SYSTEMTIME kNow = timetest::Time(2026, 3, 14, 12, 0);

struct Station {
  const char16_t* code;
  float distance, bearing;
  int ageMinutes;  // below 0: the record holds no report
  double windKmh = 0;
  int windDegrees = -1;
};

class StationChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    SYSTEMTIME now = kNow;
    ASSERT_TRUE(SetSystemTime(&now));
    location.reset(CreateUpdaterLocation());
    location->SetCityCode(u"CHOICE");
    location->SetCityName(u"Choiceton");
    location->m_Elevation = -1000;
    location->m_CurrentConditionsSource = CC_SOURCE_FRESHEST_STATION;
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(), u"AutoUpdate", 1));
  }

  void AddStations(const std::vector<Station>& stations) {
    for (const Station& s : stations) {
      CStationRecord station;
      station.SetCode(s.code);
      station.m_Distance = s.distance;
      station.m_Bearing = s.bearing;
      location->AddICAOStation(station, false);
      CWeatherRecord* record = location->GetStationRecord(location->GetStationCount() - 1);
      ASSERT_NE(record, nullptr);
      if (s.ageMinutes < 0) continue;
      record->Time = timetest::Plus(kNow, -s.ageMinutes);
      record->Valid = true;
      if (s.windDegrees >= 0) {
        record->WindSpeed.Set(s.windKmh, SPEED_KMH);
        record->WindDirection = DegreesToCompassSector(s.windDegrees);
      }
    }
  }

  int StoredActive() {
    DWORD value = 0xFFFF;
    if (!RegReadDword(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ActiveICAOStation", &value))
      return 1000;
    return static_cast<int>(value);
  }

  LocationPtr location;
};

}  // namespace

TEST_F(StationChoice, ScoresStationsByAgeDistanceAndWind) {
  AddStations({
      {u"AAAA", 5, 0, 90},                        // very local: the age alone
      {u"BBBB", 50, 0, 30},                       // 0.5 h + 1.0 for 50 km
      {u"CCCC", 40, 90, 60, 20, 90},              // along the wind: -0.025
      {u"DDDD", 40, 180, 60, 20, 90},             // across the wind: no effect
      {u"EEEE", 40, 270, 60, 20, 90},             // downwind: -0.025
      {u"FFFF", 5, 0, 180},                       // three hours old
      {u"GGGG", 5, 0, -30},                       // dated in the future
      {u"HHHH", 120, 0, 10},                      // too far away
      {u"IIII", 5, 0, -1},                        // no report
      {u"JJJJ", 40, 90, 60, 20, 0},               // wind of no direction effect: the same score
  });
  // The last station has wind from the north at a bearing of 90: across the wind.
  struct Expect {
    bool usable;
    float score;
  } expected[] = {{true, 1.5f},   {true, 1.5f},  {true, 1.64f - 0.025f}, {true, 1.64f},
                  {true, 1.64f - 0.025f}, {false, 0}, {false, 0}, {false, 0}, {false, 0},
                  {true, 1.64f}};
  for (int i = 0; i < location->GetStationCount(); ++i) {
    SCOPED_TRACE(i);
    float score = -1;
    EXPECT_EQ(CanThisICAOStationBeUsedForCurrentConditions(location.get(), i, &score),
              expected[i].usable);
    if (expected[i].usable) {
      EXPECT_NEAR(score, expected[i].score, 1e-4);
    }
  }
  // A tie keeps the station listed first.
  EXPECT_TRUE(DetermineTheBestCurrentConditions(GetFeed(location.get()), kNow));
  EXPECT_EQ(location->m_ActiveStation, 0);
  EXPECT_EQ(StoredActive(), 0);
}

TEST_F(StationChoice, ElevationFarFromTheLocationsRejectsAStation) {
  AddStations({{u"AAAA", 5, 0, 30}});
  location->GetStation(0)->m_Elevation = 2500;
  location->m_Elevation = 100;
  float score = 0;
  EXPECT_FALSE(CanThisICAOStationBeUsedForCurrentConditions(location.get(), 0, &score));
  location->m_Elevation = -1000;  // not known: no test
  EXPECT_TRUE(CanThisICAOStationBeUsedForCurrentConditions(location.get(), 0, &score));
}

TEST_F(StationChoice, SourcesDecideWhoChooses) {
  AddStations({{u"AAAA", 30, 0, 60}, {u"BBBB", 5, 0, 30}});
  CWeatherFeed* feed = GetFeed(location.get());

  // The location's own record, 0.2 hours old, beats every station.
  location->m_CurrentConditionsSource = CC_SOURCE_FRESHEST;
  location->SetCustomTemplate(0, u"\\custom\\current.cwf");
  location->SetCustomTemplate(1, u"OWN");
  location->m_CurrentRecord.Time = timetest::Plus(kNow, -12);
  location->m_CurrentRecord.Valid = true;
  EXPECT_TRUE(DetermineTheBestCurrentConditions(feed, kNow));
  EXPECT_EQ(location->m_ActiveStation, ACTIVE_STATION_OWN_RECORD);
  EXPECT_EQ(StoredActive(), ACTIVE_STATION_OWN_RECORD);

  // The user's station stays whatever is fresher.
  location->m_CurrentConditionsSource = CC_SOURCE_CHOSEN_STATION;
  location->m_ActiveStation = 0;
  EXPECT_TRUE(DetermineTheBestCurrentConditions(feed, kNow));
  EXPECT_EQ(location->m_ActiveStation, 0);

  // The own record only: written once, then left alone.
  location->m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  EXPECT_TRUE(DetermineTheBestCurrentConditions(feed, kNow));
  EXPECT_EQ(StoredActive(), ACTIVE_STATION_OWN_RECORD);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ActiveICAOStation", 7));
  EXPECT_TRUE(DetermineTheBestCurrentConditions(feed, kNow));
  EXPECT_EQ(StoredActive(), 7);

  location->m_CurrentConditionsSource = CC_SOURCE_OFF;
  EXPECT_FALSE(DetermineTheBestCurrentConditions(feed, kNow));
}

TEST_F(StationChoice, NoQualifyingStationKeepsTheStationShown) {
  AddStations({{u"AAAA", 5, 0, 200}, {u"BBBB", 5, 0, 300}});
  location->m_ActiveStation = 1;
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ActiveICAOStation", 1));
  EXPECT_FALSE(DetermineTheBestCurrentConditions(GetFeed(location.get()), kNow));
  EXPECT_EQ(location->m_ActiveStation, 1);
  EXPECT_EQ(StoredActive(), 1);
}

TEST_F(StationChoice, AlertOptionsFollowTheNotificationSettings) {
  AddStations({{u"AAAA", 5, 0, 30}, {u"BBBB", 8, 0, 30}});
  location->m_Index = 3;  // not the home location
  location->m_ActiveStation = 1;
  struct Case {
    DWORD notifications, options;
    int station;
    bool applies, wants;
  } cases[] = {
      {0x20000, 0x600000, -1, true, true},
      {0x20000, 0x500000, -1, false, false},
      {0x20000, 0x500000, 1, true, true},
      {0x20000, 0x500000, 0, false, false},
      {0x20000, 0x200000, 0, true, false},
      {0x10000, 0x600000, -1, false, false},  // home location only, and this is not it
      {0, 0x600000, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.notifications) + " " + std::to_string(c.options) + " " +
                 std::to_string(c.station));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications",
                                       u"Options", c.notifications));
    LoadNotificationOptions();
    location->m_Options = c.options;
    EXPECT_EQ(GetAlertOptions(location.get(), c.station), c.applies ? c.options : 0u);
    EXPECT_EQ(LocationWantsAlerts(location.get(), c.station), c.wants);
    EXPECT_EQ(HasOptionFlags(location.get(), 0x400000), (c.options & 0x400000) != 0);
  }
}

TEST_F(StationChoice, LongAlertsBecomeOneEventPerStation) {
  dltest::EnableDebugLog();
  AddStations({{u"AAAA", 5, 0, 30}, {u"BBBB", 8, 0, 30}, {u"CCCC", 9, 0, 30}});
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications", u"Options", 0x20000));
  LoadNotificationOptions();
  location->m_Options = 0x600000;
  // Current conditions updated hourly and kept four hours, updated ten minutes ago.
  loctest::SetUpdateOptions(0x1F8303EF, 60, 240, 480);
  location->m_CurrentConditionsTimeStamp = timetest::Plus(kNow, -10);
  location->m_Enabled = true;
  location->m_WeatherLoaded = true;
  const std::u16string alert(85, u'x');
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(location->SetAlertCurrentMsg(i, alert.c_str(), 0x400000));
  location->GetStation(1)->m_Name.Set(u"Bravo Field");
  PostCurrentConditionsAlerts(GetFeed(location.get()));
  // Each event given to the notification store logs one line: the first of the location adds
  // one, and the store folds the others of the same location into it, logging what it was.
  EXPECT_TRUE(dltest::WaitForLog("AddEvent - Event Time"));
  const std::string marker = "station choice test marker";
  LogMessage(u"%s", nvtext::FromUtf8(marker).c_str());
  ASSERT_TRUE(dltest::WaitForLog(marker));
  const std::string log = dltest::ReadLog();
  EXPECT_EQ(dltest::Count(log, "AddEvent - Event Time") + dltest::Count(log, "UpdateExistingEvent - Was"), 3) << log;
}
