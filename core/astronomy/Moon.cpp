// The moon's phase by the method of Practical Astronomy with your Calculator: the sun's and the
// moon's ecliptic longitudes from their mean motions with the largest periodic terms, the age
// from the angle between them.
#include "core/astronomy/Moon.h"

#include <cmath>

#include "platform/text/wtext.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kEccentricity = 0.016718;  // of the earth's orbit
const double kEclipticLongitudeEpoch = 278.833540;
const double kEclipticLongitudePerigee = 282.596403;
const double kMoonMeanLongitudeEpoch = 64.975464;
const double kMoonMeanPerigeeEpoch = 349.383063;

// Brings an angle into one turn; floor rather than truncation makes this work for negatives too:
// -30 becomes 330.
double FixAngle(double a) { return a - 360.0 * std::floor(a / 360.0); }
double ToRadians(double d) { return d * kPi / 180.0; }
double ToDegrees(double r) { return r * 180.0 / kPi; }

// Kepler's equation for the mean anomaly m (radians).
double EccentricAnomaly(double m) {
  // Newton's iteration starting from the mean anomaly, a close guess because the orbit is nearly
  // circular. The correction is applied before the test, so the last step counts too; the loop
  // limit guarantees an end.
  double e = m;
  for (int i = 0; i < 100; ++i) {
    const double delta = e - kEccentricity * std::sin(e) - m;
    e -= delta / (1.0 - kEccentricity * std::cos(e));
    if (std::fabs(delta) <= 1e-6) break;
  }
  return e;
}

// Only year, month and day are read, so the time of day in the date never changes the result.
MoonPosition AtNoon(const SYSTEMTIME& date) {
  return ComputeMoonPosition(GetMoonJulianDay(date.wYear, date.wMonth, date.wDay, 12, 0, 0));
}

}  // namespace

double GetMoonJulianDay(int year, int month, int day, int hour, int minute, int second) {
  const bool gregorian = year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day >= 5)));
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (month <= 2) {
    --year;
    month += 12;
  }
  // The Gregorian calendar's skipped century leap days. With the half day in the constant below,
  // 2000-01-01 12:00 gives b = -13 and a result of 2451545.0.
  const int b = gregorian ? 2 - year / 100 + year / 400 : 0;
  return (int)(365.25 * (year + 4716)) + (int)(30.6001 * (month + 1)) + day + b - 1524.5 +
         (hour * 3600 + minute * 60 + second) / 86400.0;
}

MoonPosition ComputeMoonPosition(double julianDay) {
  // Days since the epoch that the constants above belong to; they must change together.
  const double day = julianDay - 2444238.5;
  // The sun.
  const double n = FixAngle(day * 360.0 / 365.2422);
  const double msun = FixAngle(n + kEclipticLongitudeEpoch - kEclipticLongitudePerigee);
  const double e = EccentricAnomaly(ToRadians(msun));
  // True anomaly from the eccentric one. It comes out negative for the second half of the orbit,
  // which FixAngle below puts right.
  const double v =
      ToDegrees(2.0 * std::atan(std::sqrt((1.0 + kEccentricity) / (1.0 - kEccentricity)) *
                                std::tan(e / 2.0)));
  const double lsun = FixAngle(v + kEclipticLongitudePerigee);
  // The moon.
  const double ml = FixAngle(13.1763966 * day + kMoonMeanLongitudeEpoch);
  const double mm = FixAngle(ml - 0.1114041 * day - kMoonMeanPerigeeEpoch);
  // The order of the corrections matters: evection, annual and a3 adjust the mean anomaly, centre
  // and a4 need that adjusted value, and variation needs the longitude with all of these applied.
  const double evection = 1.2739 * std::sin(ToRadians(2.0 * (ml - lsun) - mm));
  const double annual = 0.1858 * std::sin(ToRadians(msun));
  const double a3 = 0.37 * std::sin(ToRadians(msun));
  const double mmp = mm + evection - annual - a3;
  const double centre = 6.2886 * std::sin(ToRadians(mmp));
  const double a4 = 0.214 * std::sin(ToRadians(2.0 * mmp));
  const double lp = ml + evection + centre - annual + a4;
  const double variation = 0.6583 * std::sin(ToRadians(2.0 * (lp - lsun)));
  const double lpp = lp + variation;

  MoonPosition p;
  // Not reduced to one turn, so it can be negative. A moon at 10 and a sun at 300 give -290; the
  // cosine is unaffected, and FixAngle turns it into 70, an age of about 5.74 days.
  p.ageAngle = lpp - lsun;
  p.illuminatedFraction = (1.0 - std::cos(ToRadians(p.ageAngle))) / 2.0;
  p.ageDays = NV_SYNODIC_MONTH * FixAngle(p.ageAngle) / 360.0;
  // Rounding can land exactly on a whole month; that is a new moon again.
  if (!(p.ageDays < NV_SYNODIC_MONTH) || p.ageDays < 0.0) p.ageDays = 0.0;
  return p;
}

double ComputeMoonAge(const SYSTEMTIME& date) { return AtNoon(date).ageDays; }

double ComputeMoonIllumination(const SYSTEMTIME& date) {
  return AtNoon(date).illuminatedFraction * 100.0;
}

int GetMoonIconIndexForAge(double ageDays) {
  static const int kIconOfDay[30] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3,  4,  4,  5,  5, 6,
                                     6, 7, 7, 7, 8, 8, 8, 9, 9, 10, 10, 11, 11, 0, 0};
  // Whole days choose the entry, so 5.74 reads entry 5, icon 2. Entries 28 and 29 return to icon
  // 0, and an age outside the table gets it too.
  const int day = (int)ageDays;
  return day >= 0 && day < 30 ? kIconOfDay[day] : 0;
}

int GetMoonPhaseNameIdForAge(double ageDays) {
  // The quarters and the full moon last two days each, while new moon covers days 28, 29, 0 and 1.
  // Day 5 holds 1, the text after the first.
  static const int kPhaseOfDay[30] = {0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 4,
                                      4, 5, 5, 5, 5, 5, 5, 6, 6, 7, 7, 7, 7, 0, 0};
  const int day = (int)ageDays;
  return NV_MOON_PHASE_FIRST_TEXT + (day >= 0 && day < 30 ? kPhaseOfDay[day] : 0);
}

int GetMoonIconIndex(const SYSTEMTIME& date) {
  return GetMoonIconIndexForAge(ComputeMoonAge(date));
}

int GetMoonPhaseNameId(const SYSTEMTIME& date) {
  return GetMoonPhaseNameIdForAge(ComputeMoonAge(date));
}
