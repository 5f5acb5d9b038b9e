// Sunrise, sunset, the three twilights and solar noon of a place and date, worked out on the
// device with the general solar position approximations (fractional year, equation of time,
// declination, hour angle) in two passes. The suite shows these times in every view and
// decides day and night icons by them, without any network.
//
// Latitudes are North-positive and longitudes West-positive, as the suite stores them. Results
// are UTC times; the all-zero time means that the sun does not reach the event's altitude on
// that date (midnight sun, polar night, a summer night that never gets astronomically dark).
#pragma once

#include "platform/base/types.h"

// The altitude an event is reckoned at.
enum SunEventKind {
  kSunOfficial = 0,      // sunrise and sunset (zenith 90.833 degrees)
  kSunCivil = 1,         // civil twilight (96 degrees)
  kSunNautical = 2,      // nautical twilight (102 degrees)
  kSunAstronomical = 3,  // astronomical twilight (108 degrees)
};

// The day plus the lengths of the months before it (1 January is 1).
int GetDayOfYear(int year, int month, int day);
// 0 = Sunday ... 6 = Saturday.
int GetDayOfWeek(int year, int month, int day);
// The Julian day at 0:00 UTC of the date.
double GetJulianDay(int year, int month, int day);

// True when the sun stays above the sunrise altitude all day at the latitude on the date (the
// midnight sun); false when it rises and sets, and in the polar night.
bool IsPolarDayOrNight(double latitude, const SYSTEMTIME& date);

// The UTC time of the sunrise (sunrise true) or sunset, or of the beginning or end of the
// twilight of the kind, on the date; the all-zero time when there is none that day, or when the
// position is off the globe.
[[nodiscard]] SYSTEMTIME CalculateSunEvent(double latitude, double longitude,
                                           const SYSTEMTIME& date, bool sunrise, int kind);
// The UTC time of solar noon on the date; the all-zero time for a longitude off the globe.
[[nodiscard]] SYSTEMTIME CalculateSolarNoon(double longitude, const SYSTEMTIME& date);
