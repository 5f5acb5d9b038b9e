// The sun times a location shows at a UTC moment are those of the location's own date: far east
// and far west of UTC the UTC date is the day before or after, whose sunrise would be shown
// under today's date. Checked against an independent ephemeris (rows of
// core/tests/fixtures/sun_reference.csv, written with PyEphem for the place's own dates).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/locations/WeatherForecast.h"
#include "core/tests/support/time_testutil.h"
#include "core/weather/WeatherRecord.h"

namespace {

using timetest::Plus;
using timetest::Stamp;
using timetest::Time;

struct Case {
  const char* name;
  double latitude;
  double longitude;  // West-positive, as stored
  float offsetHours;
  SYSTEMTIME utc;         // a moment whose UTC date is not the place's
  SYSTEMTIME placeDate;   // the place's date at that moment
  SYSTEMTIME sunriseUtc;  // the ephemeris' sunrise of the place's date
  SYSTEMTIME sunsetUtc;
  double minutesPerDegree;  // how far the event moves per degree of the sun's altitude there
};

const Case kCases[] = {
    // 08:00 on 21 June in Sydney is 22:00 UTC on the 20th.
    {"Sydney", -33.87, -151.21, 10.0f, Time(2024, 6, 20, 22, 0), Time(2024, 6, 21),
     Time(2024, 6, 20, 21, 0, 4), Time(2024, 6, 21, 6, 53, 55), 5.46},
    // 08:00 on 21 June in Auckland is 20:00 UTC on the 20th.
    {"Auckland", -36.85, -174.76, 12.0f, Time(2024, 6, 20, 20, 0), Time(2024, 6, 21),
     Time(2024, 6, 20, 19, 33, 48), Time(2024, 6, 21, 5, 11, 45), 5.72},
    // Clocks more than half a day ahead of their sun: the ephemeris' day of 21 June there (the
    // sun's, at the longitude) is the 22nd on the place's clock. 08:00 on the 22nd in
    // Kiritimati (UTC+14 at 157 degrees West) is 18:00 UTC on the 21st; in Apia (UTC+13 at 172
    // degrees West), 19:00 UTC on the 21st.
    {"Kiritimati", 1.87, 157.43, 14.0f, Time(2024, 6, 21, 18, 0), Time(2024, 6, 22),
     Time(2024, 6, 21, 16, 24, 49), Time(2024, 6, 22, 4, 38, 39), 4.36},
    {"Apia", -13.83, 171.76, 13.0f, Time(2024, 6, 21, 19, 0), Time(2024, 6, 22),
     Time(2024, 6, 21, 17, 49, 46), Time(2024, 6, 22, 5, 8, 22), 4.51},
    // 16:00 on 21 December in Honolulu is 02:00 UTC on the 22nd.
    {"Honolulu", 21.31, 157.86, -10.0f, Time(2024, 12, 22, 2, 0), Time(2024, 12, 21),
     Time(2024, 12, 21, 17, 4, 51), Time(2024, 12, 22, 3, 55, 3), 4.74},
};

void Place(const Case& c, CWeatherForecast& location) {
  location.m_Latitude = c.latitude;
  location.m_Longitude = c.longitude;
  location.m_Timezone = c.offsetHours;
}

bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

std::string Text(const SYSTEMTIME& t) { return nvtext::ToUtf8(Stamp(t)); }

// The location's sun times are the ephemeris' of the place's date, in the place's time.
void ExpectSunOfPlaceDate(const CWeatherForecast& location, const Case& c) {
  const int offset = (int)(c.offsetHours * 60.0f);
  const double tolerance = 1.5 + 1.2 * c.minutesPerDegree;
  const SYSTEMTIME sunrise = Plus(c.sunriseUtc, offset);
  const SYSTEMTIME sunset = Plus(c.sunsetUtc, offset);
  EXPECT_TRUE(SameDate(location.m_Sunrise, c.placeDate)) << Text(location.m_Sunrise);
  EXPECT_TRUE(SameDate(location.m_Sunset, c.placeDate)) << Text(location.m_Sunset);
  EXPECT_LE(std::fabs(DiffMinutes(&location.m_Sunrise, &sunrise)), tolerance)
      << Text(location.m_Sunrise) << " against " << Text(sunrise);
  EXPECT_LE(std::fabs(DiffMinutes(&location.m_Sunset, &sunset)), tolerance)
      << Text(location.m_Sunset) << " against " << Text(sunset);
}

}  // namespace

TEST(SunTimesOfThePlacesDate, AUtcMomentGivesTheSunOfThePlacesDate) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CWeatherForecast location;
    Place(c, location);
    location.CalculateSunTimesAt(&c.utc);
    ExpectSunOfPlaceDate(location, c);
    // The moment is in the morning or afternoon there.
    EXPECT_TRUE(location.IsDaytime(&c.utc));
    // The date the callers passed before: the sun of the UTC date, a day away.
    CWeatherForecast byUtcDate;
    Place(c, byUtcDate);
    byUtcDate.CalculateSunTimes(c.utc);
    EXPECT_FALSE(SameDate(byUtcDate.m_Sunrise, c.placeDate)) << Text(byUtcDate.m_Sunrise);
  }
}

TEST(SunTimesOfThePlacesDate, AnHourlyRecordIsConvertedAndADayRecordIsThePlacesDateAlready) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CWeatherRecord hourly;
    hourly.Time = c.utc;
    hourly.HasTimeOfDay = true;
    CWeatherRecord day;
    day.Time = c.placeDate;
    day.HasTimeOfDay = false;
    for (const CWeatherRecord* record : {&hourly, &day}) {
      CWeatherForecast location;
      Place(c, location);
      EXPECT_TRUE(SameDate(location.GetRecordDate(*record), c.placeDate));
      location.CalculateSunTimesFor(*record);
      ExpectSunOfPlaceDate(location, c);
    }
  }
}
