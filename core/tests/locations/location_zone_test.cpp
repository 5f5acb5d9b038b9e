// A location's time of a stored UTC time: by its zone's rules for that moment wherever the device
// knows its zone, whatever offset the last refresh stored; by the stored offset where it has no
// such zone or set it by hand. Sun times of a date use the offset in force on that date.
#include <gtest/gtest.h>

#include <string>

#include "core/locations/WeatherForecast.h"
#include "core/tests/support/location_testutil.h"
#include "platform/text/wtext.h"

using namespace loctest;

namespace {

// Indexes of the device's time-zone table.
constexpr int kNoZone = -1;
constexpr int kHawaii = 2;
constexpr int kEastern = 35;
constexpr int kGmt = 85;
constexpr int kAusEastern = 255;
constexpr int kFiji = 285;
constexpr int kNewZealand = 290;
// An index the table lacks (Chatham and Kiritimati have none).
constexpr int kNotInTable = 41;

std::string Text(const SYSTEMTIME& t) { return nvtext::ToUtf8(Stamp(t)); }

CWeatherForecast& Place(CWeatherForecast& location, int zone, float stored, bool byHand = false) {
  location.m_TimeZoneID = zone;
  location.m_Timezone = stored;
  location.m_ManualTimezone = byHand;
  return location;
}

TEST(LocationZone, AStoredUtcTimeReadsByTheZonesRulesForThatMoment) {
  // The rules the device's table gives for the year of its clock.
  SetClock(Time(2027, 3, 14, 6, 30));
  struct Case {
    const char* place;
    int zone;
    float stored;  // the offset the last refresh stored, stale on purpose where it can be
    SYSTEMTIME utc;
    SYSTEMTIME local;
    bool repeated;  // the second reading of an hour that happens twice
  } cases[] = {
      // New York on the night the clocks go forward, refreshed before (-5) and after (-4).
      {"New York before", kEastern, -5.0f, Time(2027, 3, 14, 6, 30), Time(2027, 3, 14, 1, 30), false},
      {"New York 07:00 UTC", kEastern, -5.0f, Time(2027, 3, 14, 7, 0), Time(2027, 3, 14, 3, 0), false},
      {"New York after", kEastern, -5.0f, Time(2027, 3, 14, 12, 0), Time(2027, 3, 14, 8, 0), false},
      {"New York, refreshed after", kEastern, -4.0f, Time(2027, 3, 14, 6, 0), Time(2027, 3, 14, 1, 0), false},
      // ...and back in November: 01:30 happens twice.
      {"New York, daylight", kEastern, -5.0f, Time(2027, 11, 7, 5, 30), Time(2027, 11, 7, 1, 30), false},
      {"New York, standard", kEastern, -4.0f, Time(2027, 11, 7, 6, 30), Time(2027, 11, 7, 1, 30), true},
      // Auckland in summer, stored in winter; and the April night its clocks go back.
      {"Auckland", kNewZealand, 12.0f, Time(2026, 12, 17, 22, 0), Time(2026, 12, 18, 11, 0), false},
      {"Auckland, daylight", kNewZealand, 12.0f, Time(2027, 4, 3, 13, 30), Time(2027, 4, 4, 2, 30), false},
      {"Auckland, standard", kNewZealand, 13.0f, Time(2027, 4, 3, 14, 30), Time(2027, 4, 4, 2, 30), true},
      {"Sydney", kAusEastern, 10.0f, Time(2026, 12, 18, 0, 0), Time(2026, 12, 18, 11, 0), false},
      {"London before", kGmt, 0.0f, Time(2027, 3, 28, 0, 30), Time(2027, 3, 28, 0, 30), false},
      {"London after", kGmt, 0.0f, Time(2027, 3, 28, 1, 30), Time(2027, 3, 28, 2, 30), false},
      {"Honolulu", kHawaii, -10.0f, Time(2026, 12, 18, 21, 0), Time(2026, 12, 18, 11, 0), false},
      {"Fiji", kFiji, 13.0f, Time(2027, 6, 17, 23, 0), Time(2027, 6, 18, 11, 0), false},
      // Places the table has no zone for keep their stored offsets, fourteen hours included.
      {"Chatham", kNotInTable, 13.75f, Time(2026, 12, 17, 21, 15), Time(2026, 12, 18, 11, 0), false},
      {"Kiritimati", kNoZone, 14.0f, Time(2026, 12, 17, 21, 0), Time(2026, 12, 18, 11, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    CWeatherForecast location;
    Place(location, c.zone, c.stored);
    SYSTEMTIME t = c.utc;
    location.UTCToLocationTime(&t, false);
    EXPECT_EQ(Text(t), Text(c.local));
    location.UTCToLocationTime(&t, true);
    // An hour that happens twice reads back as its earlier moment.
    EXPECT_EQ(Text(t), Text(c.repeated ? Plus(c.utc, -60) : c.utc));
  }
}

TEST(LocationZone, AZoneSetByHandOrUnknownKeepsTheStoredOffset) {
  SetClock(Time(2027, 3, 14, 6, 30));
  struct Case {
    const char* place;
    int zone;
    bool byHand;
  } cases[] = {
      {"zone set by hand", kEastern, true},
      {"no zone", kNoZone, false},
      {"an index the table lacks", kNotInTable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    CWeatherForecast location;
    Place(location, c.zone, -5.0f, c.byHand);
    SYSTEMTIME t = Time(2027, 3, 14, 12, 0);
    location.UTCToLocationTime(&t, false);
    EXPECT_EQ(Text(t), "2027/03/14 07:00:00");
  }
}

TEST(LocationZone, TheLocationsClockFollowsItsZone) {
  SetClock(Time(2027, 3, 14, 12, 30));
  CWeatherForecast location;
  Place(location, kEastern, -5.0f);
  SYSTEMTIME now = {};
  location.GetLocalTime(&now);
  EXPECT_EQ(now.wHour, 8);
}

TEST(LocationZone, SunTimesOfADateUseTheOffsetInForceThatDay) {
  // New York's offset stored before the clocks went forward; the sun rises near 06:10 on the
  // Saturday (EST) and near 07:10 on the Monday (EDT).
  SetClock(Time(2027, 3, 14, 6, 30));
  CWeatherForecast location;
  Place(location, kEastern, -5.0f);
  location.m_Latitude = 40.67;
  location.m_Longitude = 73.94;
  location.CalculateSunTimes(Time(2027, 3, 13));
  EXPECT_EQ(location.m_Sunrise.wHour, 6);
  EXPECT_EQ(location.m_Sunset.wHour, 17);
  location.CalculateSunTimes(Time(2027, 3, 15));
  EXPECT_EQ(location.m_Sunrise.wHour, 7);
  EXPECT_EQ(location.m_Sunset.wHour, 19);
}

TEST(LocationZone, DaysMadeFromHoursOfALocationFollowItsZone) {
  // Auckland with the winter offset still stored: its hours of 18 December are reckoned in
  // summer time, so the day made on saving takes the conditions of 11:00 NZDT (22:00 UTC on the
  // 17th) and the date 18 December.
  SetClock(Time(2026, 12, 18, 0, 0));
  AddLocation(1, u"NZXX0001");
  CWeatherForecast location;
  location.m_Index = 0;
  location.Load(nullptr, false);
  Place(location, kNewZealand, 12.0f);
  location.LoadStoredWeather(nullptr, false);
  for (int hour = 0; hour < 48; ++hour) {
    CWeatherRecord r;
    r.Time = Plus(Time(2026, 12, 17, 11, 0), hour * 60);
    r.HasTimeOfDay = true;
    r.FromList = true;
    r.Temperature.Set(hour, TEMPERATURE_CELSIUS);
    r.Icon = hour;
    r.Valid = true;
    ASSERT_TRUE(location.m_ForecastList.AddOrMerge(r, nullptr, false));
  }
  ASSERT_TRUE(location.SaveForecastAndTimeStamp());
  const CWeatherRecord* day = nullptr;
  for (int i = 0; i < location.m_ForecastList.GetCount() && !day; ++i)
    if (!location.m_ForecastList.GetRecord(i)->HasTimeOfDay) day = location.m_ForecastList.GetRecord(i);
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(Text(day->Time), "2026/12/18 00:00:00");
  EXPECT_EQ(day->Icon, 11);
}

}  // namespace
