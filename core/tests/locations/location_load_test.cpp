// The location object: loading its settings from its key (legacy values, stations, maps),
// its key and the codes that may name one, stations added by distance, location time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/LogSink.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/WeatherForecast.h"
#include "core/tests/support/location_testutil.h"
#include "platform/text/wtext.h"

using namespace loctest;

// Load migrates here: it maps the old on/off values to source numbers in memory and deletes them
// from the key during the same call. Loading is therefore not read-only, and a second load of the
// same location sees a different registry from the first.
TEST(LocationLoad, LegacySwitchesBecomeSourcesOnceAndAreRemoved) {
  ImportFixture("locations_legacy.reg");
  CWeatherForecast location;
  // The index counts from 0 while the stored list numbers its entries from 1, so index 0 reads the
  // entry that AddLocation(1, ...) would write.
  location.m_Index = 0;
  ASSERT_TRUE(location.Load(nullptr, false));

  EXPECT_EQ(nvtext::ToUtf8(location.m_CityCode.GetText()), "XXLG");  // trimmed
  EXPECT_EQ(nvtext::ToUtf8(location.m_CityName.GetText()), "Legacy Town");
  EXPECT_EQ(nvtext::ToUtf8(location.m_CityCountry.GetText()), "Testland");
  EXPECT_TRUE(location.m_Enabled);  // no AutoUpdate value
  EXPECT_DOUBLE_EQ(location.m_Longitude, 0.4614);
  EXPECT_DOUBLE_EQ(location.m_Latitude, 51.4775);
  EXPECT_FLOAT_EQ(location.m_Elevation, 24.0f);
  EXPECT_FLOAT_EQ(location.m_Timezone, 5.5f);
  EXPECT_EQ(location.m_TimeZoneID, 85);
  EXPECT_TRUE(location.m_DayLightSaving);
  EXPECT_FALSE(location.m_ManualTimezone);
  EXPECT_EQ(location.m_Options, (DWORD)LOCATION_OPTIONS_DEFAULT);
  EXPECT_EQ(location.m_DownloadResult, 200);
  EXPECT_TRUE(location.IsViewSettingSet(5));
  EXPECT_FALSE(location.IsViewSettingSet(2));

  // UseMETAR 1 with AutoMETAR 0: the user's station; EnableForecast 0: no forecast.
  EXPECT_EQ(location.m_CurrentConditionsSource, CC_SOURCE_CHOSEN_STATION);
  EXPECT_EQ(location.m_ForecastSource, 0);
  EXPECT_EQ(location.m_HistoricalSource, 1);
  const std::u16string key = Key(u"XXLG");
  EXPECT_FALSE(Exists(key, u"UseMETAR"));
  EXPECT_FALSE(Exists(key, u"AutoMETAR"));
  EXPECT_FALSE(Exists(key, u"EnableForecast"));
  // The mapped values are not written back: the next load finds no switches at all.
  EXPECT_FALSE(Exists(key, u"CurrentConditionsSource"));
  // The same object is loaded again, so this also shows that a load overwrites the sources it
  // held: the chosen station and forecast 0 give way to the defaults, freshest and 1, once neither
  // the switches nor the new values are stored.
  location.Load(nullptr, false);
  EXPECT_EQ(location.m_CurrentConditionsSource, CC_SOURCE_FRESHEST);
  EXPECT_EQ(location.m_ForecastSource, 1);
}

TEST(LocationLoad, StationsInStoredOrderWithDistancesAndClampedActiveIndex) {
  ImportFixture("locations_legacy.reg");
  CWeatherForecast location;
  location.m_Index = 0;
  location.Load(nullptr, false);

  // ICAOStations 2: the third station value is not read.
  ASSERT_EQ(location.GetStationCount(), 2);
  EXPECT_EQ(nvtext::ToUtf8(location.GetStation(0)->m_Code), "XXAA");
  EXPECT_EQ(nvtext::ToUtf8(location.GetStation(0)->m_Name.GetText()), "Example Field");
  EXPECT_EQ(nvtext::ToUtf8(location.GetStation(1)->m_Code), "XXBB");
  ASSERT_NE(location.GetStationRecord(1), nullptr);
  // ActiveICAOStation 7 names the last station.
  EXPECT_EQ(location.m_ActiveStation, 1);
  // Compared as pointers: the active station is the element in the location's own list, not a
  // copy, so what a caller changes through it changes the list.
  EXPECT_EQ(location.GetActiveICAOStation(), location.GetStation(1));

  // The expected values come from the same helper with latitude before longitude, first the
  // location's position and then the station's. The test fixes that Load passes the arguments in
  // this order, not that the formula itself is right.
  float distance = 0.0f, bearing = 0.0f;
  CalculateDistanceAndBearing(51.4775, 0.4614, 51.5, 0.25, &distance, &bearing);
  EXPECT_FLOAT_EQ(location.GetStation(0)->m_Distance, distance);
  EXPECT_FLOAT_EQ(location.GetStation(0)->m_Bearing, bearing);
}

TEST(LocationLoad, ActiveIndexBeyondThreeStationsBecomesTheLast) {
  ImportFixture("locations_three.reg");
  CWeatherForecast location;
  location.m_Index = 2;
  location.Load(nullptr, false);
  // Three stations make 2 the highest index. The third has an empty name and still counts, since a
  // station is known by its code.
  ASSERT_EQ(location.GetStationCount(), 3);
  EXPECT_EQ(location.m_ActiveStation, 2);
  EXPECT_TRUE(location.GetStation(2)->m_Name.IsEmpty());
}

TEST(LocationLoad, MapsWithTheirSwitchesAndDisplayCount) {
  ImportFixture("locations_legacy.reg");
  CWeatherForecast location;
  location.m_Index = 0;
  location.Load(nullptr, false);

  ASSERT_EQ(location.GetMapCount(), 2);
  EXPECT_EQ(location.GetDisplayedMapCount(), 1);
  EXPECT_EQ(location.CountEnabledMaps(), 1);
  EXPECT_TRUE(location.IsMapEnabled(0));  // no Enable value: on
  EXPECT_FALSE(location.IsMapEnabled(1));
  // Index 2 is one past the two maps; asking about it answers false, so a caller may probe beyond
  // the count.
  EXPECT_FALSE(location.IsMapEnabled(2));
  // The argument counts enabled maps only and the answer is an index among all maps. With map 0 on
  // and map 1 off, the first enabled map is 0 and there is no second one, hence -1 below.
  EXPECT_EQ(location.GetEnabledMapIndex(0), 0);
  EXPECT_EQ(location.GetEnabledMapIndex(1), -1);
  EXPECT_EQ(nvtext::ToUtf8(location.GetMap(1)->GetKeyPath()),
            "SOFTWARE\\Quelmor\\Nimbova\\XXLG\\Map1");
  // Whichever size the stored world map has, it is the world map.
  EXPECT_EQ(location.FindWorldMap(0), 0);
  EXPECT_EQ(location.FindWorldMap(1), -1);
}

TEST(LocationLoad, DisabledLocationLoadsOnlyItsIdentityWhenOnlyEnabledAreAsked) {
  ImportFixture("locations_legacy.reg");
  CWeatherForecast location;
  location.m_Index = 1;
  // With the second argument true, a disabled location stops after its code and enabled state.
  // Name and position keep their defaults, so the latitude is 0.0 here although 10.0 is stored,
  // and code that loads this way must not take these members for stored values.
  location.Load(nullptr, true);
  EXPECT_EQ(nvtext::ToUtf8(location.m_CityCode.GetText()), "XXDS");
  EXPECT_FALSE(location.m_Enabled);
  EXPECT_TRUE(location.m_CityName.IsEmpty());
  EXPECT_EQ(location.m_Latitude, 0.0);

  // The same object can be loaded in full afterwards; the shorter load leaves nothing behind that
  // prevents it.
  location.Load(nullptr, false);
  EXPECT_FALSE(location.m_Enabled);
  EXPECT_EQ(nvtext::ToUtf8(location.m_CityName.GetText()), "Disabled City");
  EXPECT_EQ(location.m_Latitude, 10.0);
  EXPECT_EQ(location.m_Longitude, 0.0);  // "not a number" keeps the default
  EXPECT_EQ(location.m_CurrentConditionsSource, CC_SOURCE_OWN_RECORD);  // 9 counts as 5
  EXPECT_EQ(location.m_Options, 1u);
}

TEST(LocationKey, EmptyCodeUsesTheDummyKey) {
  CWeatherForecast location;
  EXPECT_EQ(nvtext::ToUtf8(location.GetRegistryKey()), "SOFTWARE\\Quelmor\\Nimbova\\Dummy");
  // No code is listed as "Dummy": what a location without a code would store goes nowhere.
  location.SetViewSetting(0x10, true);
  EXPECT_FALSE(Exists(Key(u"Dummy"), u"SLViewSettings"));

  // The spaces around the code are trimmed before the key is built, so that one code cannot name
  // two different keys.
  location.SetCityCode(u" ABC ");
  EXPECT_EQ(nvtext::ToUtf8(location.GetRegistryKey()), "SOFTWARE\\Quelmor\\Nimbova\\ABC");
  // A null code keeps the code but builds the key anew.
  location.SetCityCode(nullptr);
  EXPECT_EQ(nvtext::ToUtf8(location.GetRegistryKey()), "SOFTWARE\\Quelmor\\Nimbova\\ABC");
}

// A code becomes both a registry key name and part of file names, so separators, wildcards, a
// colon, two dots in a row and control characters are refused, as are names the product's own keys
// use. The capitals in one entry matter because Windows looks up key names without regard to case.
TEST(LocationKey, CodesThatCouldReachAnotherKeyOrFolderAreRefused) {
  const char16_t* refused[] = {u"..\\Update", u"a\\b",      u"a/b",      u"C:",
                               u"x*",         u"what?",     u"a..b",     u"tab\there",
                               u"Update",     u"icons",     u"NOTIFICATIONS", u"Earthquakes",
                               u"Global",     u"default",   u"Connections",   u"Skyloom"};
  for (const char16_t* code : refused) {
    EXPECT_FALSE(IsSafeLocationCode(code)) << nvtext::ToUtf8(code);
    CWeatherForecast location;
    location.SetCityCode(code);
    // A refused code is not stored in part: the member stays empty and the key falls back to the
    // dummy one, which the location could not leave through the registry path.
    EXPECT_TRUE(location.m_CityCode.IsEmpty()) << nvtext::ToUtf8(code);
    EXPECT_EQ(nvtext::ToUtf8(location.GetRegistryKey()), "SOFTWARE\\Quelmor\\Nimbova\\Dummy");
  }
  // Reserved names count only as a whole, so "Updater" passes although it begins with "Update".
  // Spaces, commas and angle brackets inside a code are allowed as well.
  const char16_t* accepted[] = {u"USNY0996", u"EGLL", u"London, UK", u"<New>1", u"Updater"};
  for (const char16_t* code : accepted) {
    EXPECT_TRUE(IsSafeLocationCode(code)) << nvtext::ToUtf8(code);
    CWeatherForecast location;
    location.SetCityCode(code);
    EXPECT_EQ(nvtext::ToUtf8(location.m_CityCode.GetText()), nvtext::ToUtf8(code));
  }
  // The check refuses null, while SetCityCode(nullptr) means "keep the code"; the two must not be
  // confused when one is called ahead of the other.
  EXPECT_FALSE(IsSafeLocationCode(nullptr));
  EXPECT_FALSE(IsSafeLocationCode(u""));
}

TEST(LocationKey, ListEntryWithARefusedCodeStaysAnonymousAndDisabled) {
  AddLocation(1, u"Update");
  // The key gets a name that Load would pick up if it opened the key before checking the code. An
  // empty m_CityName afterwards shows that the check comes first.
  PutString(NV_REGISTRY_KEY u"\\Update", u"CityName", u"Not a location");
  CWeatherForecast location;
  location.m_Index = 0;
  location.Load(nullptr, false);
  EXPECT_TRUE(location.m_CityCode.IsEmpty());
  EXPECT_TRUE(location.m_CityName.IsEmpty());
  EXPECT_FALSE(location.m_Enabled);
  // Nothing was written into the product's own key.
  EXPECT_FALSE(Exists(NV_REGISTRY_KEY u"\\Update", u"AutoUpdate"));
}

// The active station is held as an index, so an insertion at or before it has to move it up by
// one. The new station at 5.0 lands at index 1, between 2.0 and 8.0: active 0 stays, 1 becomes 2
// and 2 becomes 3. ACTIVE_STATION_OWN_RECORD is a marker and not a position, so it must not be
// shifted.
TEST(LocationStations, AddByDistanceKeepsNearestFirstAndTheActiveStation) {
  struct Case {
    int active;
    int activeAfter;
  } cases[] = {{0, 0}, {1, 2}, {2, 3}, {ACTIVE_STATION_OWN_RECORD, ACTIVE_STATION_OWN_RECORD}};
  for (const Case& c : cases) {
    CWeatherForecast location;
    const float distances[] = {2.0f, 8.0f, 12.0f};
    const char16_t* codes[] = {u"XXA1", u"XXA2", u"XXA3"};
    for (int i = 0; i < 3; ++i) {
      CStationRecord s;
      s.SetCode(codes[i]);
      s.m_Distance = distances[i];
      // With byDistance the answer is the index the station got. The distances rise, so each one
      // goes to the end and the answers are 0, 1 and 2.
      EXPECT_EQ(location.AddICAOStation(s, true), i);
    }
    location.m_ActiveStation = c.active;
    CStationRecord nearer;
    nearer.SetCode(u"XXNE");
    nearer.m_Distance = 5.0f;
    EXPECT_EQ(location.AddICAOStation(nearer, true), 1);
    EXPECT_EQ(location.m_ActiveStation, c.activeAfter) << c.active;
    ASSERT_EQ(location.GetStationCount(), 4);
    EXPECT_EQ(nvtext::ToUtf8(location.GetStation(1)->m_Code), "XXNE");
    EXPECT_EQ(nvtext::ToUtf8(location.GetStation(2)->m_Code), "XXA2");
    // Stations and weather records share their indexes, so the inserted station needs a record at
    // its own index, which stays invalid until it holds weather.
    EXPECT_FALSE(location.GetStationRecord(1)->Valid);

    // A code the location has: its index, nothing added.
    CStationRecord again;
    // The code is looked up before the distance is considered: 0.5 would put this station first,
    // yet the answer is 3, where XXA3 stands since XXNE was inserted ahead of it. The stored order
    // does not change.
    again.SetCode(u"XXA3");
    again.m_Distance = 0.5f;
    EXPECT_EQ(location.AddICAOStation(again, true), 3);
    EXPECT_EQ(location.GetStationCount(), 4);
  }

  // Without byDistance the station goes to the end and the answer is -1.
  CWeatherForecast location;
  CStationRecord far;
  far.SetCode(u"XXFA");
  far.m_Distance = 50.0f;
  CStationRecord near;
  near.SetCode(u"XXNR");
  near.m_Distance = 1.0f;
  // Here -1 does not mean failure, as the station is added all the same. The nearer one, at 1.0,
  // stays behind the one at 50.0 because nothing is sorted.
  EXPECT_EQ(location.AddICAOStation(far, false), -1);
  EXPECT_EQ(location.AddICAOStation(near, false), -1);
  EXPECT_EQ(nvtext::ToUtf8(location.GetStation(1)->m_Code), "XXNR");
}

// Removal must keep three things in step: the station list, the records beside it and the active
// index. The table covers a station removed before, at and after the active one, codes that match
// nothing, and the two cases that empty the list.
TEST(LocationStations, RemoveTakesOneStationWithItsRecord) {
  struct Case {
    const char16_t* code;  // null: no code given
    int stations;
    int active;
    std::string after;  // the codes left, in order
    int activeAfter;
  } cases[] = {
      {u"XXA2", 3, 2, "XXA1 XXA3", 1},     // the active station moves down with its station
      {u"XXA2", 3, 0, "XXA1 XXA3", 0},
      {u"XXA3", 3, 2, "XXA1 XXA2", 1},     // the active one removed: the last one is active
      {u"XXA", 3, 1, "XXA1 XXA2 XXA3", 1},  // a code that only begins like one changes nothing
      {u"ZZZZ", 3, 1, "XXA1 XXA2 XXA3", 1},
      {u"ZZZZ", 1, 0, "", 0},               // one station: the list empties whatever the code
      {nullptr, 3, 1, "", 0},
      {u"XXA1", 3, ACTIVE_STATION_OWN_RECORD, "XXA2 XXA3", ACTIVE_STATION_OWN_RECORD},
  };
  for (const Case& c : cases) {
    CWeatherForecast location;
    const char16_t* codes[] = {u"XXA1", u"XXA2", u"XXA3"};
    for (int i = 0; i < c.stations; ++i) {
      CStationRecord s;
      s.SetCode(codes[i]);
      // Rising distances keep the stations in the order of the codes, so station i has index i and
      // the next line tags the record that belongs to it.
      s.m_Distance = (float)i;
      (void)location.AddICAOStation(s, true);
      // The icon serves as a tag: XXA1 gets 10, XXA2 11 and XXA3 12. After a removal the last
      // digit of the code tells which tag must stand beside it, so with XXA2 gone, XXA3 at index 1
      // must still show 12. A record list that was not shifted along would show 11 there.
      location.GetStationRecord(i)->Icon = 10 + i;
    }
    location.m_ActiveStation = c.active;
    location.RemoveICAOStation(c.code);
    std::string after;
    for (int i = 0; i < location.GetStationCount(); ++i) {
      if (!after.empty()) after += " ";
      after += nvtext::ToUtf8(location.GetStation(i)->m_Code);
      // Each station keeps its own weather record.
      EXPECT_EQ(location.GetStationRecord(i)->Icon, 10 + (location.GetStation(i)->m_Code[3] - u'1'));
    }
    const std::string name = c.code ? nvtext::ToUtf8(c.code) : "<null>";
    EXPECT_EQ(after, c.after) << name;
    EXPECT_EQ(location.m_ActiveStation, c.activeAfter) << name;
  }
}

TEST(LocationStations, ClearWithDeleteRemovesTheStationValuesAndRecords) {
  ImportFixture("locations_three.reg");
  const std::u16string key = Key(u"XXTH");
  // Weather values are stored under the station's number, so they have to go with the stations;
  // left behind, they would be read as the weather of whichever station takes that number next.
  PutString(key, u"MD000", u"2009/10/14 11:51| | |12.000000 |0 |5 | -1 | -1 | 3 | -1 | -9999 | 71 | 18.520000 | 4 | 10.000000 | 101300.000000 | 0.000000 | 7.000000 | |");
  PutString(key, u"TD001", u"141130Z 1412/1512 24010KT");
  CWeatherForecast location;
  location.m_Index = 2;
  location.Load(nullptr, false);
  ASSERT_EQ(location.GetStationCount(), 3);

  location.ClearICAOStations(true);
  EXPECT_EQ(location.GetStationCount(), 0);
  EXPECT_EQ(location.m_ActiveStation, 0);
  // The first station's value carries no number and the following ones count from 1, so a loop
  // that only appends numbers would miss the first.
  for (LPCWSTR name : {u"ICAOStation", u"ICAOStation1", u"ICAOStation2", u"MD000", u"TD001"})
    EXPECT_FALSE(Exists(key, name)) << nvtext::ToUtf8(name);
  EXPECT_EQ(location.GetActiveICAOStation(), nullptr);

  // False with an unchanged index means there is nothing to point at. A caller must not use the
  // index after a false answer without knowing that the location has stations.
  int index = 5;
  EXPECT_FALSE(ClampStationIndex(&location, &index));
  EXPECT_EQ(index, 5);  // no stations: unchanged
}

// The answer tells whether the index was already valid, not whether it is usable now. Of two
// stations, 1 is accepted, -2 becomes 0 and 9 becomes 1, and both corrections answer false.
TEST(LocationStations, ClampStationIndexMovesToTheNearestEnd) {
  CWeatherForecast location;
  for (const char16_t* code : {u"XXA1", u"XXA2"}) {
    CStationRecord s;
    s.SetCode(code);
    location.AddICAOStation(s, false);
  }
  int index = 1;
  EXPECT_TRUE(ClampStationIndex(&location, &index));
  index = -2;
  EXPECT_FALSE(ClampStationIndex(&location, &index));
  EXPECT_EQ(index, 0);
  index = 9;
  EXPECT_FALSE(ClampStationIndex(&location, &index));
  EXPECT_EQ(index, 1);
}

// Zones are fractions of an hour, so -3.75 takes 3 hours 45 minutes off 10:00 and gives 6:15. The
// limits of 14 hours are included, and changes of day, month and year carry over. A zone beyond
// them leaves the time as it was instead of being cut to the limit.
TEST(LocationTime, OffsetsFromMinusToPlusFourteenHours) {
  struct Case {
    float zone;
    SYSTEMTIME in;
    SYSTEMTIME out;
  } cases[] = {
      {5.5f, Time(2009, 7, 14, 10, 0), Time(2009, 7, 14, 15, 30)},
      {-3.75f, Time(2009, 7, 14, 10, 0), Time(2009, 7, 14, 6, 15)},
      {14.0f, Time(2009, 7, 14, 10, 0), Time(2009, 7, 15, 0, 0)},
      {-14.0f, Time(2009, 7, 14, 10, 0), Time(2009, 7, 13, 20, 0)},
      {14.5f, Time(2009, 7, 14, 10, 0), Time(2009, 7, 14, 10, 0)},
      {-20.0f, Time(2009, 7, 14, 10, 0), Time(2009, 7, 14, 10, 0)},
      {1.0f, Time(2009, 12, 31, 23, 30), Time(2010, 1, 1, 0, 30)},
  };
  for (const Case& c : cases) {
    CWeatherForecast location;
    location.m_Timezone = c.zone;
    SYSTEMTIME t = c.in;
    location.UTCToLocationTime(&t, false);
    EXPECT_EQ(nvtext::ToUtf8(Stamp(t)), nvtext::ToUtf8(Stamp(c.out))) << c.zone;
    // True converts back from location time to UTC, in place on the result of the first call. For
    // zones out of range both directions do nothing, so the round trip holds for them too.
    location.UTCToLocationTime(&t, true);
    EXPECT_EQ(nvtext::ToUtf8(Stamp(t)), nvtext::ToUtf8(Stamp(c.in))) << c.zone;
  }
}

TEST(LocationTime, LocalTimeFollowsTheDeviceClock) {
  // The clock is set in UTC: 22:10 plus three hours is 01:10 on the 15th, so the day has to move
  // along with the hour.
  SetClock(Time(2009, 7, 14, 22, 10));
  CWeatherForecast location;
  location.m_Timezone = 3.0f;
  SYSTEMTIME t = {};
  location.GetLocalTime(&t);
  EXPECT_EQ(t.wDay, 15);
  EXPECT_EQ(t.wHour, 1);
  EXPECT_EQ(t.wMinute, 10);
}

TEST(LocationTime, TimeZoneAbbreviationNeverWritesPastTheBuffer) {
  CWeatherForecast location;
  WCHAR buffer[8];
  for (WCHAR& c : buffer) c = u'#';
  location.GetTimeZoneAbbreviation(buffer, 8);
  // Without a zone name not even a terminator is written, so the caller must put a valid string
  // into the buffer beforehand.
  EXPECT_EQ(buffer[0], u'#');  // no name: unchanged

  location.m_TimeZoneName.Set(u"Central European Time");
  // The abbreviation is made of the first letters of the words in the name, and the function
  // returns text that can be used directly in an expression.
  EXPECT_EQ(nvtext::ToUtf8(location.GetTimeZoneAbbreviation(buffer, 8)), "CET");
  struct Case {
    // The size counts the terminator: 4 holds all of "CET", 3 cuts it to "CE", and 1 leaves room
    // for the terminator alone.
    int size;
    const char* text;
  } cases[] = {{4, "CET"}, {3, "CE"}, {2, "C"}, {1, ""}};
  for (const Case& c : cases) {
    for (WCHAR& ch : buffer) ch = u'#';
    location.GetTimeZoneAbbreviation(buffer, c.size);
    EXPECT_EQ(nvtext::ToUtf8(buffer), c.text) << c.size;
    // The fill character just past the stated size must survive. The buffer has 8 elements and the
    // largest size tried is 4, so this read stays inside it.
    EXPECT_EQ(buffer[c.size], u'#') << c.size;
  }
  for (WCHAR& ch : buffer) ch = u'#';
  // Size 0 leaves no room even for a terminator, so nothing may be written.
  location.GetTimeZoneAbbreviation(buffer, 0);
  EXPECT_EQ(buffer[0], u'#');
}

TEST(LocationPosition, PositionAndTimeZoneTests) {
  CWeatherForecast location;
  EXPECT_FALSE(location.HasPosition());
  // Zero in both coordinates stands for "no position", but one of them may be zero: a place on the
  // equator with longitude -0.5 counts.
  location.m_Latitude = 0.0;
  location.m_Longitude = -0.5;
  EXPECT_TRUE(location.HasPosition());
  EXPECT_FALSE(location.HasPositionAndTimeZone());
  // Zero is no time zone either, just like the initial value; a positive number is accepted.
  location.m_TimeZoneID = 0;
  EXPECT_FALSE(location.HasPositionAndTimeZone());
  location.m_TimeZoneID = 4;
  EXPECT_TRUE(location.HasPositionAndTimeZone());
}

// Reset clears the identity and settings but not everything, so a reset object is not the same as
// a new one. Code that reuses it for another location must not assume that the station and map
// lists are empty.
TEST(LocationReset, ResetKeepsStationsMapsAndSources) {
  ImportFixture("locations_legacy.reg");
  CWeatherForecast location;
  location.m_Index = 0;
  location.Load(nullptr, false);
  location.Reset();
  EXPECT_EQ(location.m_Index, -1);
  EXPECT_TRUE(location.m_CityCode.IsEmpty());
  EXPECT_FALSE(location.m_Enabled);
  // -1000 is the elevation that means "not known"; a load falls back to the same value when the
  // stored text is no number.
  EXPECT_EQ(location.m_Elevation, -1000.0f);
  EXPECT_EQ(location.m_TimeZoneID, -1);
  EXPECT_EQ(location.GetStationCount(), 2);
  EXPECT_EQ(location.GetMapCount(), 2);
  EXPECT_EQ(location.m_CurrentConditionsSource, CC_SOURCE_CHOSEN_STATION);
  EXPECT_EQ(location.m_CurrentConditionsTimeStamp.wYear, 2000);
}

TEST(LocationFiles, ThumbnailNameOnlyForCodesThatMayNameAFile) {
  CWeatherForecast location;
  SharedString name;
  // With no code there is nothing to name the file after, so the name stays empty, and callers
  // have to test for that before they open a file.
  location.GetThumbnailFileName(name, u"\\cache");
  EXPECT_TRUE(name.IsEmpty());
  location.SetCityCode(u"ABC");
  location.GetThumbnailFileName(name, u"\\cache");
  EXPECT_EQ(nvtext::ToUtf8(name.GetText()), "\\cache\\ABC-thumb.jpg");
}

TEST(LocationPlacement, ConstructInCallersMemory) {
  // A plain byte array promises an alignment of 1 only, so alignas is needed for an object to be
  // constructed in it.
  alignas(CWeatherForecast) unsigned char memory[sizeof(CWeatherForecast)];
  CWeatherForecast* location = ConstructWeatherForecast(memory);
  ASSERT_EQ((void*)location, (void*)memory);
  EXPECT_EQ(location->m_Index, -1);
  EXPECT_EQ(location->m_MaxICAOStations, 4);
  EXPECT_TRUE(location->m_Daytime);
  for (int state : location->m_UpdateStates) EXPECT_EQ(state, 4);
  CStationRecord s;
  s.SetCode(u"XXA1");
  location->AddICAOStation(s, false);
  // Only the destructor may run here: the memory is on the stack, so deleting the object would
  // hand the heap a block it never gave out.
  DestructWeatherForecast(location);
}

// A stated map count is trusted only as far as the maps are there: a count past them makes no
// blank maps, one below zero drops none, and no more than the suite's limit are read.
TEST(LocationLoad, CountsFromADamagedRegistryAreCappedAtWhatTheSuiteCanUse) {
  struct Case {
    // These are stored as unsigned DWORDs but can turn negative when taken as int: 0xffffffff
    // becomes -1 and 0x80000000 the lowest int. The second case expects such a maximum to end as
    // 0, while the third shows that a sensible 6 is kept, above the initial 4.
    DWORD stations, maxStations;
    const char16_t* maps;
    int mapsPresent;
    int wantMax, wantMaps;
  } cases[] = {
      {0x7fffffff, 0x7fffffff, u"2147483647", 5, kMaxLocationStations, 5},
      {0xffffffff, 0x80000000, u"-5", 5, 0, 5},
      {2, 6, u"3", 5, 6, 3},
      // Last: its maps stay for no later case.
      {0x7fffffff, 0x7fffffff, u"1000000", kMaxLocationMaps + 1, kMaxLocationStations, kMaxLocationMaps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.maps));
    AddLocation(1, u"XXCAP");
    PutDword(Key(u"XXCAP"), u"ICAOStations", c.stations);
    PutDword(Key(u"XXCAP"), u"MaxICAOStations", c.maxStations);
    PutString(Key(u"XXCAP"), u"NumberOfMaps", c.maps);
    // The map keys are real, so the stated count can be checked against them: "3" with five
    // present gives three, and "-5" gives all five. The cases share one location key, and maps
    // made by one are still there in the next.
    for (int m = 0; m < c.mapsPresent; ++m) {
      const std::u16string map = Key(u"XXCAP") + u"\\Map" + nvtext::FromUtf8(std::to_string(m));
      PutString(map, u"RadarImageURL", u"http://maps.example/a.png");
    }
    CWeatherForecast location;
    location.m_Index = 0;
    location.Load(nullptr, false);
    EXPECT_EQ(location.m_MaxICAOStations, c.wantMax);
    EXPECT_EQ(location.GetMapCount(), c.wantMaps);
    EXPECT_LE(location.m_StationCount, kMaxLocationStations);
    // Clearing walks the station numbers up to the kept limit.
    location.ClearWeatherData(true);
  }
}

TEST(LocationLoad, PositionAndTimeZoneOutsideTheirRangesLoadAsZero) {
  ImportFixture("locations_legacy.reg");
  struct Case {
    LPCWSTR longitude, latitude, timezone;
    double expectedLongitude, expectedLatitude;
    float expectedTimezone;
  } cases[] = {
      // A 301-digit number and an infinity, as a file once stored them.
      {u"1e300", u"51.5", u"1e300", 0.0, 51.5, 0.0f},
      {u"-181", u"-90.5", u"inf", 0.0, 0.0, 0.0f},
      {u"180", u"-90", u"-14", 180.0, -90.0, -14.0f},
      {u"nan", u"1e-300", u"14.5", 0.0, 1e-300, 0.0f},
  };
  for (const Case& c : cases) {
    PutString(Key(u"XXLG"), u"Longitude", c.longitude);
    PutString(Key(u"XXLG"), u"Latitude", c.latitude);
    PutString(Key(u"XXLG"), u"Timezone", c.timezone);
    CWeatherForecast location;
    location.m_Index = 0;
    // The load still succeeds with values out of range; they are replaced, and the location is not
    // rejected.
    ASSERT_TRUE(location.Load(nullptr, false));
    EXPECT_DOUBLE_EQ(location.m_Longitude, c.expectedLongitude) << nvtext::ToUtf8(c.longitude);
    EXPECT_DOUBLE_EQ(location.m_Latitude, c.expectedLatitude) << nvtext::ToUtf8(c.latitude);
    EXPECT_FLOAT_EQ(location.m_Timezone, c.expectedTimezone) << nvtext::ToUtf8(c.timezone);
    // The sun-time arithmetic runs on what was loaded (the sanitizer build watches it).
    SYSTEMTIME date = {};
    date.wYear = 2026;
    date.wMonth = 6;
    date.wDay = 21;
    location.CalculateSunTimes(date);
  }
}

namespace {

// Collects the lines logged while it is installed.
class CLoggedLines : public CLogSink {
 public:
  // Installing in the constructor and removing in the destructor ties the capture to the object's
  // scope, so the sink is never left registered after it is gone.
  CLoggedLines() { SetLogSink(this); }
  ~CLoggedLines() override { RemoveLogSink(this); }
  [[nodiscard]] bool IsOn() const override { return true; }
  // The text is copied into a string of its own, so the lines can be searched after the caller's
  // pointer is no longer valid.
  void AddLine(LPCWSTR text) override { lines.push_back(nvtext::ToUtf8(text)); }
  [[nodiscard]] bool Names(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

}  // namespace

// A position or elevation stored as "nan" (or any text that is no number) is out of range: the
// range line tells it and the default takes its place.
TEST(LocationLoad, APositionOrElevationThatIsNoNumberIsOutOfRange) {
  ImportFixture("locations_legacy.reg");
  for (LPCWSTR name : {u"Elevation", u"Latitude", u"Longitude"}) {
    for (LPCWSTR stored : {u"nan", u"NaN", u"-nan", u"none"}) {
      SCOPED_TRACE(nvtext::ToUtf8(name) + " " + nvtext::ToUtf8(stored));
      // All three values are first set to good ones and then the one under test is overwritten.
      // This removes the bad value of the previous round and lets the checks below show that the
      // other two load untouched.
      PutString(Key(u"XXLG"), u"Elevation", u"12.5");
      PutString(Key(u"XXLG"), u"Latitude", u"51.5");
      PutString(Key(u"XXLG"), u"Longitude", u"0.13");
      PutString(Key(u"XXLG"), name, stored);
      // The sink must exist before Load to hear its lines, and a new one for each round keeps an
      // earlier round's line from satisfying the check.
      CLoggedLines log;
      CWeatherForecast location;
      location.m_Index = 0;
      ASSERT_TRUE(location.Load(nullptr, false));
      EXPECT_TRUE(log.Names("Stored value " + nvtext::ToUtf8(name)));
      const std::u16string which = name;
      // Exactly one of the three falls back: elevation to -1000, latitude or longitude to 0.
      EXPECT_FLOAT_EQ(location.m_Elevation, which == u"Elevation" ? -1000.0f : 12.5f);
      EXPECT_DOUBLE_EQ(location.m_Latitude, which == u"Latitude" ? 0.0 : 51.5);
      EXPECT_DOUBLE_EQ(location.m_Longitude, which == u"Longitude" ? 0.0 : 0.13);
    }
  }
}
