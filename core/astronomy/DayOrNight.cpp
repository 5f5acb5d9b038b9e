#include "core/astronomy/DayOrNight.h"

#include "core/astronomy/SunTimes.h"
#include "core/time/Calendar.h"

namespace {

void TakeDate(SYSTEMTIME* t, const SYSTEMTIME& from) {
  t->wYear = from.wYear;
  t->wMonth = from.wMonth;
  t->wDay = from.wDay;
}

}  // namespace

void CalculateLocalSunTimes(double latitude, double longitude, int offsetMinutes,
                            const SYSTEMTIME& date, SYSTEMTIME* sunrise, SYSTEMTIME* sunset,
                            SYSTEMTIME* solarNoon) {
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

bool IsDaytimeAt(double latitude, SYSTEMTIME t, SYSTEMTIME sunrise, SYSTEMTIME sunset,
                 const SYSTEMTIME& solarNoon) {
  if (sunrise.wDay != sunset.wDay) {
    TakeDate(&sunrise, t);
    TakeDate(&sunset, t);
  } else if (sunrise.wDay != t.wDay && sunset.wYear > 2000) {
    TakeDate(&t, sunrise);
  }
  if (sunrise.wYear > 0 && sunset.wYear > 0)
    return !(CompareToSecond(t, sunset) > 0 || CompareToSecond(t, sunrise) < 0);
  if (solarNoon.wYear == 0) return true;
  return IsPolarDayOrNight(latitude, t);
}
