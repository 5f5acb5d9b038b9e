// Day or night at places of the far north through their summer, where the sunset falls after
// local midnight: midday is day every day, the small hours before such a sunset belong to the
// day before, the night between sunset and sunrise stays night, and the midnight sun and the
// polar night stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/astronomy/DayOrNight.h"
#include "core/locations/WeatherForecast.h"
#include "core/tests/support/time_testutil.h"
#include "platform/text/wtext.h"

namespace {

using timetest::Plus;
using timetest::Stamp;
using timetest::Time;

// Longitudes West-positive, as the suite stores them; offsets those of the clocks in summer.
struct Place {
  const char* name;
  double latitude;
  double longitude;
  float offsetHours;
};

const Place kFairbanks{"Fairbanks", 64.84, 147.72, -8.0f};
const Place kTromso{"Tromso", 69.65, -18.96, 2.0f};
const Place kNuuk{"Nuuk", 64.18, 51.72, -1.0f};
const Place kOulu{"Oulu", 65.01, -25.47, 3.0f};
const Place kMurmansk{"Murmansk", 68.97, -33.07, 3.0f};
const Place kReykjavik{"Reykjavik", 64.15, 21.94, 0.0f};
const Place kAnchorage{"Anchorage", 61.22, 149.90, -8.0f};
const Place kPlaces[] = {kFairbanks, kTromso, kNuuk, kOulu, kMurmansk, kReykjavik, kAnchorage};

int OffsetMinutes(const Place& place) { return (int)(place.offsetHours * 60.0f); }

// The place's answer for a local time, as the suite's one rule gives it from the sun times of
// the local date.
bool DayAt(const Place& place, const SYSTEMTIME& local) {
  SYSTEMTIME sunrise, sunset, noon;
  CalculateLocalSunTimes(place.latitude, place.longitude, OffsetMinutes(place), local, &sunrise,
                         &sunset, &noon);
  return IsDaytimeAt(place.latitude, local, sunrise, sunset, noon);
}

// The same through a location that has worked out no sun times yet, asked in UTC.
bool LocationDayAt(const Place& place, const SYSTEMTIME& local) {
  CWeatherForecast location;
  location.m_Latitude = place.latitude;
  location.m_Longitude = place.longitude;
  location.m_Timezone = place.offsetHours;
  const SYSTEMTIME utc = Plus(local, -OffsetMinutes(place));
  return location.IsDaytime(&utc);
}

std::string Text(const SYSTEMTIME& t) { return nvtext::ToUtf8(Stamp(t)); }

}  // namespace

TEST(DayOrNight, MiddayIsDayOnEveryDayFromMarchToSeptember) {
  for (const Place& place : kPlaces) {
    std::vector<std::string> nights;
    for (SYSTEMTIME date = Time(2026, 3, 1, 12, 0); date.wMonth <= 9;
         AddToSystemTime(&date, 0, 0, 1, 0, 0, 0)) {
      if (!DayAt(place, date) || !LocationDayAt(place, date)) nights.push_back(Text(date));
    }
    EXPECT_TRUE(nights.empty()) << place.name << ": " << nights.size() << " middays judged night, "
                                << "the first " << nights.front();
  }
}

// Each side of the sunrise and of the sunset, the sunset after midnight where it falls there, and
// the middle of the night between the sunset and the next sunrise.
TEST(DayOrNight, SunriseAndSunsetAreComparedAsWholeDatesAndTimes) {
  const struct {
    Place place;
    SYSTEMTIME date;
    bool sunsetAfterMidnight;
  } cases[] = {
      {kFairbanks, Time(2026, 6, 21), true}, {kTromso, Time(2026, 7, 28), true},
      {kNuuk, Time(2026, 6, 21), true},      {kOulu, Time(2026, 6, 21), true},
      {kMurmansk, Time(2026, 7, 28), false}, {kReykjavik, Time(2026, 6, 21), false},
      {kAnchorage, Time(2026, 6, 21), false}, {kFairbanks, Time(2026, 3, 20), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.place.name) + " " + Text(c.date));
    SYSTEMTIME sunrise, sunset, noon;
    CalculateLocalSunTimes(c.place.latitude, c.place.longitude, OffsetMinutes(c.place), c.date,
                           &sunrise, &sunset, &noon);
    ASSERT_NE(sunrise.wYear, 0);
    ASSERT_NE(sunset.wYear, 0);
    EXPECT_EQ(DiffDays(&sunset, &c.date), c.sunsetAfterMidnight ? 1 : 0) << Text(sunset);
    const int nightMinutes = 24 * 60 - (int)DiffMinutes(&sunset, &sunrise);
    const struct {
      SYSTEMTIME local;
      bool day;
    } moments[] = {
        {Plus(sunrise, -2), false},
        {Plus(sunrise, 2), true},
        {Time(c.date.wYear, c.date.wMonth, c.date.wDay, 12, 0), true},
        {Plus(sunset, -2), true},
        {Plus(sunset, 2), false},
        {Plus(sunset, nightMinutes / 2), false},
    };
    for (const auto& m : moments) {
      EXPECT_EQ(IsDaytimeAt(c.place.latitude, m.local, sunrise, sunset, noon), m.day)
          << Text(m.local);
    }
    // A location works out the sun of the local date asked: a few minutes off those of c.date,
    // so it is asked away from the edges.
    EXPECT_TRUE(LocationDayAt(c.place, Plus(sunset, -20))) << Text(Plus(sunset, -20));
    EXPECT_FALSE(LocationDayAt(c.place, Plus(sunset, nightMinutes / 2)));
    EXPECT_TRUE(LocationDayAt(c.place, Plus(sunrise, 20)));
  }
}

TEST(DayOrNight, TheMidnightSunAndThePolarNightStayAsTheyWere) {
  const struct {
    Place place;
    SYSTEMTIME local;
    bool day;
  } cases[] = {
      {kTromso, Time(2026, 6, 21, 0, 30), true},    {kTromso, Time(2026, 6, 21, 12, 0), true},
      {kMurmansk, Time(2026, 6, 25, 1, 0), true},   {kTromso, Time(2026, 12, 21, 12, 0), false},
      {kMurmansk, Time(2026, 12, 21, 12, 0), false}, {kTromso, Time(2026, 12, 21, 0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.place.name) + " " + Text(c.local));
    SYSTEMTIME sunrise, sunset, noon;
    CalculateLocalSunTimes(c.place.latitude, c.place.longitude, OffsetMinutes(c.place), c.local,
                           &sunrise, &sunset, &noon);
    EXPECT_EQ(sunrise.wYear, 0);
    EXPECT_EQ(DayAt(c.place, c.local), c.day);
    EXPECT_EQ(LocationDayAt(c.place, c.local), c.day);
  }
}

// Sun times worked out for a neighbouring date still stand for the date asked (the views work
// them out for a record's UTC date), also with a sunset after midnight.
TEST(DayOrNight, SunTimesOfTheDayBeforeStandForTheDateAsked) {
  SYSTEMTIME sunrise, sunset, noon;
  CalculateLocalSunTimes(kFairbanks.latitude, kFairbanks.longitude, OffsetMinutes(kFairbanks),
                         Time(2026, 6, 21), &sunrise, &sunset, &noon);
  const struct {
    SYSTEMTIME local;
    bool day;
  } cases[] = {
      {Time(2026, 6, 22, 12, 0), true},  {Time(2026, 6, 23, 0, 20), true},
      {Time(2026, 6, 23, 1, 45), false}, {Time(2026, 6, 20, 23, 59), true},
      {Time(2026, 6, 21, 1, 45), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDaytimeAt(kFairbanks.latitude, c.local, sunrise, sunset, noon), c.day)
        << Text(c.local);
  }
}
