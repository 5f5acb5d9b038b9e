#include "core/astronomy/DayOrNight.h"

#include <cmath>

#include "core/astronomy/SunTimes.h"
#include "core/time/Calendar.h"

namespace {

const long long kSecondsPerDay = 86400;

long long SecondOfDay(long long seconds) {
  const long long rest = seconds % kSecondsPerDay;
  return rest < 0 ? rest + kSecondsPerDay : rest;
}

// Whether t lies in the sunlit span that begins at the sunrise's time of day on t's date, or in
// the span of the day before: a sunset after midnight still belongs to the day its sun rose on,
// so the small hours before it are that day's light, not the night before the next sunrise.
bool InSunlitSpan(const SYSTEMTIME& t, const SYSTEMTIME& sunrise, const SYSTEMTIME& sunset) {
  const long long rise = SecondsOfTime(sunrise);
  const long long length = SecondsOfTime(sunset) - rise;
  if (length < 0) return false;
  const long long at = SecondsOfTime(t);
  const long long riseToday = at - SecondOfDay(at) + SecondOfDay(rise);
  for (long long start = riseToday; start >= riseToday - kSecondsPerDay; start -= kSecondsPerDay) {
    if (at >= start && at <= start + length) return true;
  }
  return false;
}

}  // namespace

SYSTEMTIME SunFormulaDate(double longitude, int offsetMinutes, const SYSTEMTIME& placeDate) {
  SYSTEMTIME noon = placeDate;
  noon.wHour = 12;
  noon.wMinute = noon.wSecond = noon.wMilliseconds = 0;
  const int sunAheadOfClock = -(int)std::lround(longitude * 4.0) - offsetMinutes;
  AddToSystemTime(&noon, 0, 0, 0, 0, sunAheadOfClock, 0);
  return noon;
}

void CalculateLocalSunTimes(double latitude, double longitude, int offsetMinutes,
                            const SYSTEMTIME& placeDate, SYSTEMTIME* sunrise, SYSTEMTIME* sunset,
                            SYSTEMTIME* solarNoon) {
  const SYSTEMTIME date = SunFormulaDate(longitude, offsetMinutes, placeDate);
  *sunrise = CalculateSunEvent(latitude, longitude, date, true, kSunOfficial);
  *sunset = CalculateSunEvent(latitude, longitude, date, false, kSunOfficial);
  if (sunrise->wYear != 0 && sunset->wYear != 0) {
    AddToSystemTime(sunrise, 0, 0, 0, 0, offsetMinutes, 0);
    AddToSystemTime(sunset, 0, 0, 0, 0, offsetMinutes, 0);
  } else {
    *sunrise = SYSTEMTIME();
    *sunset = SYSTEMTIME();
  }
  *solarNoon = CalculateSolarNoon(longitude, date);
  AddToSystemTime(solarNoon, 0, 0, 0, 0, offsetMinutes, 0);
}

bool IsDaytimeAt(double latitude, const SYSTEMTIME& t, const SYSTEMTIME& sunrise,
                 const SYSTEMTIME& sunset, const SYSTEMTIME& solarNoon) {
  if (sunrise.wYear > 0 && sunset.wYear > 0) return InSunlitSpan(t, sunrise, sunset);
  if (solarNoon.wYear == 0) return true;
  return IsPolarDayOrNight(latitude, t);
}
