// The sun's events by the two-pass approximation the suite has always used, so that every
// program shows the same times. Where the sun misses an event's altitude the hour-angle
// equation has no solution: that is reported as no event, never as a made-up time.
#include "core/astronomy/SunTimes.h"

#include <algorithm>
#include <cmath>

#include "core/time/Calendar.h"

namespace {

const double kDeg = 0.017453292519943295;
const double kInverseDeg = 57.29577951308232;
const double kOfficialZenith = 90.833;
// Minutes per degree of hour angle between the official event and a twilight.
const double kTwilightMinutesPerDegree = 0.06648666666666667 * 60.0;

double FractionalYear(int dayIndex) { return dayIndex * 0.01721420632103996; }

double EquationOfTime(double g) {
  return 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                   0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
}

double SolarDeclination(double g) {
  return 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
         0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g);
}

// The cosine of the hour angle at which the sun stands at the zenith angle: beyond -1 it never
// gets that low (stays above), beyond 1 it never gets that high.
double HourAngleCosine(double latitude, double declination, double zenith) {
  return std::cos(zenith * kDeg) / (std::cos(latitude * kDeg) * std::cos(declination)) -
         std::tan(latitude * kDeg) * std::tan(declination);
}

bool Reached(double cosine) { return cosine >= -1.0 && cosine <= 1.0; }

// The hour angle in radians, positive for the rise and negative for the set. A cosine outside
// -1..1 is taken at its nearest bound (the hour of the sun's nearest approach).
double SunHourAngle(double cosine, bool sunrise) {
  const double h = std::acos(std::clamp(cosine, -1.0, 1.0));
  return sunrise ? h : -h;
}

double EventMinutes(double longitude, double hourAngle, double equation) {
  return 720.0 + 4.0 * (longitude - hourAngle * kInverseDeg) - equation;
}

// The day index of the second pass: the first pass's estimate tells on which UTC day the event
// falls. Only that estimate uses the nearest approach when the altitude is missed.
int SecondPassDay(int dayOfYear, double latitude, double longitude, bool sunrise, double zenith) {
  const double g1 = FractionalYear(sunrise ? dayOfYear - 1 : dayOfYear);
  const double h1 = SunHourAngle(HourAngleCosine(latitude, SolarDeclination(g1), zenith), sunrise);
  const double t1 = EventMinutes(longitude, h1, EquationOfTime(g1));
  return dayOfYear - (int)((int)(-t1 / 60.0) / 24) - 1;
}

double ZenithOf(int kind) {
  switch (kind) {
    case kSunCivil: return 96.0;
    case kSunNautical: return 102.0;
    case kSunAstronomical: return 108.0;
    default: return kOfficialZenith;
  }
}

// Minutes after UTC midnight of the event of the kind; false when the sun misses it.
bool SunEventMinutes(int dayOfYear, double latitude, double longitude, bool sunrise,
                     int kind, double* minutes) {
  const double g2 =
      FractionalYear(SecondPassDay(dayOfYear, latitude, longitude, sunrise, kOfficialZenith));
  const double d2 = SolarDeclination(g2);
  const double e2 = EquationOfTime(g2);
  const double official = HourAngleCosine(latitude, d2, kOfficialZenith);
  const double h2 = SunHourAngle(official, sunrise);
  if (kind < kSunCivil || kind > kSunAstronomical) {
    if (!Reached(official)) return false;
    *minutes = EventMinutes(longitude, h2, e2);
    return true;
  }
  const double twilight = HourAngleCosine(latitude, d2, ZenithOf(kind));
  if (!Reached(twilight)) return false;
  // In the polar night the twilight still happens; the official hour angle then stands at its
  // nearest approach (0), which keeps the time continuous as the sunrise vanishes.
  const double hz = SunHourAngle(twilight, sunrise);
  *minutes = EventMinutes(longitude, h2, e2) - (hz - h2) * kInverseDeg * kTwilightMinutesPerDegree;
  return true;
}

double SolarNoonMinutes(int dayOfYear, double longitude) {
  const int index = dayOfYear + (int)((int)(12.0 + longitude / 15.0) / 24) - 1;
  return 720.0 + 4.0 * longitude - EquationOfTime(FractionalYear(index));
}

int MonthLength(int year, int month) {
  static const int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  return kLength[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

// One carry per field, which is all that minutes within a day and a half either side need.
SYSTEMTIME NormalizeSunTime(int year, int month, int day, int hour, int minute, int second) {
  if (second > 59) second -= 60, ++minute;
  if (second < 0) second += 60, --minute;
  if (minute > 59) minute -= 60, ++hour;
  if (minute < 0) minute += 60, --hour;
  if (hour > 23) hour -= 24, ++day;
  if (hour < 0) hour += 24, --day;
  if (day > MonthLength(year, month)) day = 1, ++month;
  if (day < 1) {
    --month;
    day = MonthLength(month < 1 ? year - 1 : year, month < 1 ? 12 : month);
  }
  if (month > 12) month = 1, ++year;
  if (month < 1) month = 12, --year;
  SYSTEMTIME t = {};
  t.wYear = (WORD)year;
  t.wMonth = (WORD)month;
  t.wDay = (WORD)day;
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  t.wSecond = (WORD)second;
  return t;
}

// Minutes from a position off the globe (or not a number) would not fit the time's fields; such
// a place has no sun events.
bool OnTheGlobe(double latitude, double longitude) {
  return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

SYSTEMTIME MinutesToTime(const SYSTEMTIME& date, double minutes) {
  const double t = minutes / 60.0;
  const int hour = (int)t;
  const int minute = (int)((t - hour) * 60.0);
  const int second = (int)(((t - hour) * 60.0 - minute) * 60.0);
  return NormalizeSunTime(date.wYear, date.wMonth, date.wDay, hour, minute, second);
}


}  // namespace

int GetDayOfYear(int year, int month, int day) {
  int n = day;
  for (int m = 1; m < month && m <= 12; ++m) n += MonthLength(year, m);
  return n;
}

double GetJulianDay(int year, int month, int day) {
  if (month <= 2) {
    --year;
    month += 12;
  }
  return (int)(365.25 * year) + (int)(30.6001 * (month + 1)) + day + 2 - year / 100 + year / 400 +
         1720994.5;
}

int GetDayOfWeek(int year, int month, int day) {
  return (int)((long long)(GetJulianDay(year, month, day) + 1.5) % 7);
}

bool IsPolarDayOrNight(double latitude, const SYSTEMTIME& date) {
  // The declination at the date's noon: the day index one below the day of the year.
  const int n = GetDayOfYear(date.wYear, date.wMonth, date.wDay);
  const double declination = SolarDeclination(FractionalYear(n - 1));
  return HourAngleCosine(latitude, declination, kOfficialZenith) < -1.0;
}

SYSTEMTIME CalculateSunEvent(double latitude, double longitude, const SYSTEMTIME& date,
                             bool sunrise, int kind) {
  if (!OnTheGlobe(latitude, longitude)) return SYSTEMTIME();
  const int n = GetDayOfYear(date.wYear, date.wMonth, date.wDay);
  double minutes = 0.0;
  if (!SunEventMinutes(n, latitude, longitude, sunrise, kind, &minutes)) {
    return SYSTEMTIME();
  }
  return MinutesToTime(date, minutes);
}

SYSTEMTIME CalculateSolarNoon(double longitude, const SYSTEMTIME& date) {
  if (!OnTheGlobe(0.0, longitude)) return SYSTEMTIME();
  const int n = GetDayOfYear(date.wYear, date.wMonth, date.wDay);
  return MinutesToTime(date, SolarNoonMinutes(n, longitude));
}
