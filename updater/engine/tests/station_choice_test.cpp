// The choice of the record that gives a location's current conditions: the station score with
// its age, distance and wind, the sources that leave the choice to the user or to the location's
// own record, the alert options that decide who hears of station alerts, and the events those
// alerts leave in the updater's notification store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/notifications/NotificationEvents.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/time_testutil.h"
#include "core/time/Calendar.h"
#include "core/units/WindDirection.h"
#include "fetch/locations/StationChoice.h"
#include "fetch/locations/UpdaterLocation.h"
#include "fetch/locations/WeatherFeed.h"
#include "fetch/notify/ShellNotifications.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "updater/engine/shell/UpdaterCommand.h"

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
    // Listed: a location's values are written under its key only while it is listed.
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"CHOICE");
    location->SetCityName(u"Choiceton");
    location->m_Elevation = -1000;
    location->m_CurrentConditionsSource = CC_SOURCE_FRESHEST_STATION;
    ASSERT_TRUE(
        RegWriteDwordCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(), u"AutoUpdate", 1));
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
    std::vector<int> order;
    for (int i = 0; i < location->GetStationCount(); ++i) order.push_back(i);
    StoreStations(order);
  }

  // The location's stations stored in the order given (numbers of the list in memory), as a
  // station search of another program may store them.
  void StoreStations(const std::vector<int>& order) {
    for (size_t n = 0; n < order.size(); ++n) {
      SharedString text;
      location->GetStation(order[n])->Format(text);
      const std::u16string name =
          n == 0 ? std::u16string(u"ICAOStation") : u"ICAOStation" + nvtext::FromUtf8(std::to_string(n));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(),
                                          name.c_str(), text.GetText()));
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
      {u"AAAA", 5, 0, 90},             // very local: the age alone
      {u"BBBB", 50, 0, 30},            // 0.5 h + 1.0 for 50 km
      {u"CCCC", 40, 90, 60, 20, 90},   // along the wind: -0.025
      {u"DDDD", 40, 180, 60, 20, 90},  // across the wind: no effect
      {u"EEEE", 40, 270, 60, 20, 90},  // downwind: -0.025
      {u"FFFF", 5, 0, 180},            // three hours old
      {u"GGGG", 5, 0, -30},            // dated in the future
      {u"HHHH", 120, 0, 10},           // too far away
      {u"IIII", 5, 0, -1},             // no report
      {u"JJJJ", 40, 90, 60, 20, 0},    // wind of no direction effect: the same score
  });
  // The last station has wind from the north at a bearing of 90: across the wind.
  struct Expect {
    bool usable;
    float score;
  } expected[] = {{true, 1.5f},
                  {true, 1.5f},
                  {true, 1.64f - 0.025f},
                  {true, 1.64f},
                  {true, 1.64f - 0.025f},
                  {false, 0},
                  {false, 0},
                  {false, 0},
                  {false, 0},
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
  // A tie keeps the station listed first; the run held another one, so its choice is stored.
  location->m_ActiveStation = 1;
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
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(),
                                     u"ActiveICAOStation", 7));
  EXPECT_TRUE(DetermineTheBestCurrentConditions(feed, kNow));
  EXPECT_EQ(StoredActive(), 7);

  location->m_CurrentConditionsSource = CC_SOURCE_OFF;
  EXPECT_FALSE(DetermineTheBestCurrentConditions(feed, kNow));
}

TEST_F(StationChoice, AReportStampedAheadOfASlowDeviceClockCountsAsCurrent) {
  dltest::EnableDebugLog();
  AddStations({{u"AHED", 5, 0, 0}, {u"FARA", 5, 0, 0}, {u"OLDR", 5, 0, 150}});
  // The reports were made 45 minutes and two hours "from now" by the device's slow clock.
  location->GetStationRecord(0)->Time = timetest::Plus(kNow, 45);
  location->GetStationRecord(1)->Time = timetest::Plus(kNow, 120);
  struct Case {
    int station;
    bool usable;
  } cases[] = {{0, true}, {1, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    float score = -1;
    EXPECT_EQ(CanThisICAOStationBeUsedForCurrentConditions(location.get(), c.station, &score), c.usable);
    if (c.station == 0) {
      EXPECT_EQ(score, 0.0f) << "a report ahead of the clock is as young as can be";
    }
  }
  location->m_ActiveStation = 2;
  EXPECT_TRUE(DetermineTheBestCurrentConditions(GetFeed(location.get()), kNow));
  EXPECT_EQ(StoredActive(), 0);
  EXPECT_TRUE(dltest::WaitForLog("ahead of the device clock - the clock may be slow"));
}

TEST_F(StationChoice, NoQualifyingStationKeepsTheStationShown) {
  AddStations({{u"AAAA", 5, 0, 200}, {u"BBBB", 5, 0, 300}});
  location->m_ActiveStation = 1;
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(),
                                     u"ActiveICAOStation", 1));
  EXPECT_FALSE(DetermineTheBestCurrentConditions(GetFeed(location.get()), kNow));
  EXPECT_EQ(location->m_ActiveStation, 1);
  EXPECT_EQ(StoredActive(), 1);
}

// A run that ends with the station it began with writes nothing: a station picked in another
// program while the run went on stays.
TEST_F(StationChoice, AChoiceTheRunDidNotChangeLeavesTheStoredStation) {
  AddStations({{u"AAAA", 5, 0, 30}, {u"BBBB", 5, 0, 90}});
  location->m_ActiveStation = 0;
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ActiveICAOStation", 1));
  EXPECT_TRUE(DetermineTheBestCurrentConditions(GetFeed(location.get()), kNow));
  EXPECT_EQ(location->m_ActiveStation, 0);
  EXPECT_EQ(StoredActive(), 1);

  // The own record as the location's only source: the same.
  location->m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  location->m_ActiveStation = ACTIVE_STATION_OWN_RECORD;
  EXPECT_TRUE(DetermineTheBestCurrentConditions(GetFeed(location.get()), kNow));
  EXPECT_EQ(StoredActive(), 1);
}

// The stations stored again in another order while the run went on: its choice is stored as the
// number its station has there; a choice whose station is no longer stored is dropped.
TEST_F(StationChoice, AChangedChoiceIsStoredByItsStationsCode) {
  AddStations({{u"AAAA", 5, 0, 90}, {u"BBBB", 5, 0, 30}, {u"CCCC", 5, 0, 60}});
  StoreStations({2, 1, 0});
  location->m_ActiveStation = 0;
  EXPECT_TRUE(DetermineTheBestCurrentConditions(GetFeed(location.get()), kNow));
  EXPECT_EQ(location->m_ActiveStation, 1);
  EXPECT_EQ(StoredActive(), 1) << "BBBB is the second station stored";

  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ActiveICAOStation", 0));
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ICAOStation1"));
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ICAOStation2"));
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ICAOStation",
                             u"CCCC:     |0.45|51.47|24.0|"));
  location->m_ActiveStation = 2;
  EXPECT_TRUE(DetermineTheBestCurrentConditions(GetFeed(location.get()), kNow));
  EXPECT_EQ(StoredActive(), 0) << "no stored station is BBBB: nothing is written";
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
    LoadCommandNotificationOptions();
    location->m_Options = c.options;
    EXPECT_EQ(GetAlertOptions(location.get(), c.station), c.applies ? c.options : 0u);
    EXPECT_EQ(LocationWantsAlerts(location.get(), c.station), c.wants);
    EXPECT_EQ(HasOptionFlags(location.get(), 0x400000), (c.options & 0x400000) != 0);
  }
}

namespace {

// Station alerts are shown only while the current conditions are fresh: updated hourly, kept
// four hours, last updated ten minutes ago; and every location's alerts are wanted.
void PrepareAlerts(CWeatherForecast* location, DWORD options) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options",
                                     NV_NOTIFY_ALERTS_ALL));
  LoadCommandNotificationOptions();
  location->m_Options = options;
  loctest::SetUpdateOptions(0x1F8303EF, 60, 240, 480);
  location->m_CurrentConditionsTimeStamp = timetest::Plus(kNow, -10);
  location->m_Enabled = true;
  location->m_WeatherLoaded = true;
}

// The stored events of the location, as another program reads them from the registry.
std::vector<const CNotificationEvent*> StoredEventsOf(const CNotificationEvents& store, int key) {
  std::vector<const CNotificationEvent*> events;
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i)
    if (store.GetAt(i) && store.GetAt(i)->m_Key == key) events.push_back(store.GetAt(i));
  return events;
}

std::u16string DatedLine(const SYSTEMTIME& time, const std::u16string& station,
                         const std::u16string& alert) {
  WCHAR date[1024] = {};
  FormatRelativeDateUtc(&time, date, 1024, 5);
  return std::u16string(date) + u":" + station + u": " + alert;
}

std::string Minute(const SYSTEMTIME& t) {
  char text[32];
  snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute);
  return text;
}

// Every alert event of a station report: kind 7, keyed by the location, kept for the
// current conditions' expiry after the report's time.
void ExpectStationAlertEvent(const CNotificationEvent& event, const std::u16string& text,
                             const SYSTEMTIME& time, int key) {
  EXPECT_EQ(event.m_Kind, NV_EVENT_KIND_ALERT);
  EXPECT_EQ(std::u16string(event.m_Title.GetText()), u"Weather alert: Choiceton");
  EXPECT_EQ(nvtext::ToUtf8(event.m_Text.GetText()), nvtext::ToUtf8(text));
  EXPECT_EQ(Minute(event.m_EventTime), Minute(time));
  EXPECT_EQ(Minute(event.m_ExpiryTime), Minute(timetest::Plus(time, 240)));
  EXPECT_EQ(event.m_lParam, 2);
  EXPECT_EQ(event.m_Key, key);
  EXPECT_EQ(event.m_Number3, 1);
  EXPECT_EQ(event.m_Number4, -1);
}

}  // namespace

TEST_F(StationChoice, LongAlertsAreAddedStationByStation) {
  dltest::EnableDebugLog();
  AddStations({{u"AAAA", 5, 0, 30}, {u"BBBB", 8, 0, 40}, {u"CCCC", 9, 0, 50}});
  location->m_Index = 4;
  PrepareAlerts(location.get(), 0x600000);
  const std::u16string alert(85, u'x');
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(location->SetAlertCurrentMsg(i, alert.c_str(), 0x400000));
  location->GetStation(1)->m_Name.Set(u"Bravo Field");
  PostCurrentConditionsAlerts(GetFeed(location.get()));

  // Each station's alert goes to the store on its own, with its report's time and its name (the
  // code when it has none)...
  const std::u16string bodies[] = {DatedLine(timetest::Plus(kNow, -30), u"AAAA", alert),
                                   DatedLine(timetest::Plus(kNow, -40), u"Bravo Field", alert),
                                   DatedLine(timetest::Plus(kNow, -50), u"CCCC", alert)};
  const std::string marker = "station choice test marker";
  LogMessage(u"%s", nvtext::FromUtf8(marker).c_str());
  ASSERT_TRUE(dltest::WaitForLog(marker));
  const std::string log = dltest::ReadLog();
  const std::string title = " - Weather alert: Choiceton - ";
  EXPECT_EQ(dltest::Count(log, "AddEvent - Event Time " + Minute(timetest::Plus(kNow, -30)) +
                                   " - Expire Time " + Minute(timetest::Plus(kNow, 210)) + title +
                                   nvtext::ToUtf8(bodies[0])),
            1);
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SYSTEMTIME time = timetest::Plus(kNow, -30 - 10 * i);
    EXPECT_EQ(dltest::Count(log, "UpdateExistingEvent - Now - Event Time " + Minute(time) +
                                     " - Expire Time " + Minute(timetest::Plus(time, 240)) + title +
                                     nvtext::ToUtf8(bodies[i])),
              1);
  }
  // ... and, as alerts of one location replace each other instead of piling up, the location is
  // left with one stored event: the last station's.
  CNotificationEvents stored;
  stored.Load();
  const auto events = StoredEventsOf(stored, 4);
  ASSERT_EQ(events.size(), 1u);
  ExpectStationAlertEvent(*events[0], bodies[2], timetest::Plus(kNow, -50), 4);
}

TEST_F(StationChoice, OneAlertEventCarriesTheAlertsTheLocationShows) {
  AddStations({{u"AAAA", 5, 0, 30}, {u"BBBB", 8, 0, 50}});
  location->m_ActiveStation = 1;
  const std::u16string storm(250, u's');
  struct Case {
    DWORD options;
    const char16_t* alerts[2];
    int station;  // whose alert and time the event carries; -1: all stations'
  } cases[] = {
      {0x600000, {u"Gale", u"Thunderstorm"}, -1},  // all stations, short enough for one event
      {0x500000, {u"Gale", storm.c_str()}, 1},     // the active station only, long or not
  };
  for (int n = 0; n < 2; ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(n);
    location->m_Index = 10 + n;  // each case its own stored event
    PrepareAlerts(location.get(), c.options);
    for (int i = 0; i < 2; ++i) location->SetAlertCurrentMsg(i, c.alerts[i], 0x400000);
    PostCurrentConditionsAlerts(GetFeed(location.get()));

    SharedString shown;
    SYSTEMTIME time = {};
    location->GetAlertCurrentMsg(shown, c.station, &time, -1);
    ASSERT_FALSE(shown.IsEmpty());
    // The newest of the alerts shown gives the time.
    EXPECT_EQ(Minute(time), Minute(timetest::Plus(kNow, -30 - 20 * (c.station == 1))));
    CNotificationEvents stored;
    stored.Load();
    const auto events = StoredEventsOf(stored, location->m_Index);
    ASSERT_EQ(events.size(), 1u);
    ExpectStationAlertEvent(*events[0], shown.GetText(), time, location->m_Index);
  }
}
