// The moon's age and lit fraction for a date, and the moon icon (one of 12) and phase name (one
// of 8 language texts) that the console, the skins and the weather library show for it. Worked
// out on the device by the moon-phase method of Duffett-Smith's Practical Astronomy with your
// Calculator (epoch 1980 January 0.0), accurate to a few hours, which is all a daily icon needs.
//
// The moment used for a date is 12:00:00 of that date, taken as universal time.
#pragma once

#include "nvtexts/TextNames.h"
#include "platform/base/types.h"

// The synodic month in days; every age lies in 0 <= age < this.
#define NV_SYNODIC_MONTH 29.53058868

// The language string of "New moon"; the other seven phases follow it.
#define NV_MOON_PHASE_FIRST_TEXT kTextNewMoon

struct MoonPosition {
  double illuminatedFraction;  // 0 .. 1
  double ageDays;              // 0 <= age < NV_SYNODIC_MONTH
  double ageAngle;             // the moon's elongation from the sun, degrees
};

// The Julian day of the moment (month 1..12; the Julian calendar before 1582-10-05).
double GetMoonJulianDay(int year, int month, int day, int hour, int minute, int second);
// The moon at the Julian day.
MoonPosition ComputeMoonPosition(double julianDay);

// At 12:00 of the date.
double ComputeMoonAge(const SYSTEMTIME& date);
double ComputeMoonIllumination(const SYSTEMTIME& date);  // the lit fraction x 100
// 0 .. 11 from the whole days of the age.
int GetMoonIconIndex(const SYSTEMTIME& date);
int GetMoonIconIndexForAge(double ageDays);
// 46100 .. 46107 from the whole days of the age.
int GetMoonPhaseNameId(const SYSTEMTIME& date);
int GetMoonPhaseNameIdForAge(double ageDays);
