// The calendar and sun rules the suite relies on beyond the ephemeris table: day of year and of
// week, polar day and night at the date and latitude asked, no event where the sun misses its
// altitude, and events that fall on the UTC day before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/astronomy/SunTimes.h"

namespace {

SYSTEMTIME Date(int y, int m, int d) {
  SYSTEMTIME t = {};
  t.wYear = (WORD)y, t.wMonth = (WORD)m, t.wDay = (WORD)d;
  return t;
}

bool None(const SYSTEMTIME& t) {
  const SYSTEMTIME zero = {};
  return std::memcmp(&t, &zero, sizeof t) == 0;
}

}  // namespace

TEST(SunRules, CalendarHelpers) {
  EXPECT_EQ(GetDayOfWeek(2000, 1, 1), 6);
  EXPECT_DOUBLE_EQ(GetJulianDay(2000, 1, 1), 2451544.5);
  EXPECT_EQ(GetDayOfWeek(2024, 2, 29), 4);
  EXPECT_EQ(GetDayOfWeek(2026, 12, 14), 1);
  EXPECT_EQ(GetDayOfYear(2023, 3, 1), 60);
  EXPECT_EQ(GetDayOfYear(2024, 3, 1), 61);
  EXPECT_EQ(GetDayOfYear(2024, 12, 31), 366);
}

TEST(SunRules, PolarDayAndNightFollowTheSunNotTheCalendar) {
  struct Case {
    double latitude;
    SYSTEMTIME date;
    bool midnightSun;
  } cases[] = {
      {70.0, Date(2024, 6, 20), true},    {70.0, Date(2024, 12, 20), false},
      {-70.0, Date(2024, 6, 20), false},  {-70.0, Date(2024, 12, 20), true},
      // Refraction brings the midnight sun south of the polar circle.
      {66.0, Date(2024, 6, 21), true},    {60.0, Date(2024, 6, 21), false},
      // Inside the old day-of-year window but with sunrise and sunset.
      {67.0, Date(2024, 4, 1), false},    {80.0, Date(2024, 4, 20), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPolarDayOrNight(c.latitude, c.date), c.midnightSun)
        << c.latitude << " " << c.date.wMonth << "/" << c.date.wDay;
  }
}

TEST(SunRules, NoEventWhereTheSunMissesItsAltitude) {
  // Midnight sun and polar night: no sunrise or sunset, on any date asked.
  for (int kind = kSunOfficial; kind <= kSunAstronomical; ++kind) {
    EXPECT_TRUE(None(CalculateSunEvent(75.0, -15.0, Date(2024, 6, 21), true, kind)));
    EXPECT_TRUE(None(CalculateSunEvent(75.0, -15.0, Date(2024, 6, 21), false, kind)));
  }
  EXPECT_TRUE(None(CalculateSunEvent(75.0, -15.0, Date(2024, 12, 21), true, kSunOfficial)));
  // A summer night at 55 degrees never gets astronomically dark, but the sun rises.
  EXPECT_TRUE(None(CalculateSunEvent(55.0, 0.0, Date(2024, 6, 21), true, kSunAstronomical)));
  EXPECT_FALSE(None(CalculateSunEvent(55.0, 0.0, Date(2024, 6, 21), true, kSunOfficial)));
  // In the polar night the twilight still comes.
  EXPECT_FALSE(None(CalculateSunEvent(70.0, -20.0, Date(2024, 12, 21), true, kSunCivil)));
  // Beyond the polar circle the sun rises and sets at the equinox.
  const SYSTEMTIME rise = CalculateSunEvent(66.5, 0.0, Date(2024, 3, 20), true, kSunOfficial);
  EXPECT_EQ(rise.wDay, 20);
  EXPECT_EQ(rise.wHour, 6);
  EXPECT_EQ(rise.wDayOfWeek, 0);
  EXPECT_EQ(rise.wMilliseconds, 0);
}

TEST(SunRules, AnEventBeforeUtcMidnightFallsOnTheDayBefore) {
  // Auckland (West-positive longitude -174.76): the sunrise of 1 March is on 28 February UTC,
  // the sunrise of 1 January on 31 December of the year before.
  SYSTEMTIME rise = CalculateSunEvent(-36.85, -174.76, Date(2024, 3, 1), true, kSunOfficial);
  EXPECT_EQ(rise.wYear, 2024);
  EXPECT_EQ(rise.wMonth, 2);
  EXPECT_EQ(rise.wDay, 29);
  EXPECT_EQ(rise.wHour, 18);
  rise = CalculateSunEvent(-36.85, -174.76, Date(2024, 1, 1), true, kSunOfficial);
  EXPECT_EQ(rise.wYear, 2023);
  EXPECT_EQ(rise.wMonth, 12);
  EXPECT_EQ(rise.wDay, 31);
  // Honolulu's sunset is on the next UTC day.
  const SYSTEMTIME set = CalculateSunEvent(21.31, 157.86, Date(2024, 12, 31), false, kSunOfficial);
  EXPECT_EQ(set.wYear, 2025);
  EXPECT_EQ(set.wMonth, 1);
  EXPECT_EQ(set.wDay, 1);
}

TEST(SunRules, APositionOffTheGlobeHasNoEvents) {
  SYSTEMTIME date = {};
  date.wYear = 2026;
  date.wMonth = 3;
  date.wDay = 20;
  const double huge = 1e300;
  const double nan = std::nan("");
  const double positions[][2] = {{0.0, huge}, {0.0, -huge}, {huge, 0.0}, {nan, 0.0}, {0.0, nan},
                                 {90.5, 0.0}, {0.0, 180.5}};
  for (const auto& p : positions) {
    EXPECT_EQ(CalculateSunEvent(p[0], p[1], date, true, kSunOfficial).wYear, 0) << p[0] << " " << p[1];
    EXPECT_EQ(CalculateSunEvent(p[0], p[1], date, false, kSunCivil).wYear, 0) << p[0] << " " << p[1];
  }
  EXPECT_EQ(CalculateSolarNoon(huge, date).wYear, 0);
  EXPECT_EQ(CalculateSolarNoon(nan, date).wYear, 0);
  // The edges of the globe still have their events.
  EXPECT_NE(CalculateSolarNoon(180.0, date).wYear, 0);
  EXPECT_NE(CalculateSunEvent(0.0, -180.0, date, true, kSunOfficial).wYear, 0);
}
