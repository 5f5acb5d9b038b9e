// Whether it is day or night at a place: the one rule every program of the suite decides day
// and night icons by, so that the console, the home-screen item and the weather library never
// show a night icon where another shows a day one.
#pragma once

#include "platform/base/types.h"

// The date the sun's formulas (CalculateSunEvent, CalculateSolarNoon) take for the place's own
// date, its clock being offsetMinutes ahead of UTC: they reckon a date by the sun at the
// longitude, and a clock more than half a day ahead of its sun (Kiritimati at UTC+14 lies at 157
// degrees West, whose sun keeps about UTC-10:30) lives a day ahead of it, so its noon falls on
// the sun's day before. Elsewhere it is the place's date.
[[nodiscard]] SYSTEMTIME SunFormulaDate(double longitude, int offsetMinutes,
                                        const SYSTEMTIME& placeDate);

// The place's sunrise, sunset and solar noon on its own date (the date of its clock, UTC plus
// the offset in minutes), moved into its local time by the offset. Both events or neither: a
// day without one of them is a polar day or night, and both are then the all-zero time.
void CalculateLocalSunTimes(double latitude, double longitude, int offsetMinutes,
                            const SYSTEMTIME& placeDate, SYSTEMTIME* sunrise, SYSTEMTIME* sunset,
                            SYSTEMTIME* solarNoon);

// Day or night at the local time t from the place's sun times in local time (as above; they may
// be of another day, whose times of day stand for t's day). Sunrise and sunset are whole
// date-times: a sunset after midnight belongs to the day of its sunrise, so it is day from the
// sunrise to that sunset, both included, and also in the small hours of the next date until
// that sunset. Without them (the all-zero times) it is day when there is no solar noon either;
// otherwise the sun decides whether it stays up that day (IsPolarDayOrNight), at any latitude:
// the sun's refraction brings the midnight sun a little south of the polar circle, where a
// fixed latitude limit and six hours either side of noon would call a sunlit night dark.
bool IsDaytimeAt(double latitude, const SYSTEMTIME& t, const SYSTEMTIME& sunrise,
                 const SYSTEMTIME& sunset, const SYSTEMTIME& solarNoon);
